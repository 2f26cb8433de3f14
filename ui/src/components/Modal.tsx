import type { ReactNode } from "react";
import { X } from "lucide-react";
import { Button } from "./Button";

export interface ModalProps {
  isOpen: boolean;
  onClose: () => void;
  title?: ReactNode;
  actions?: ReactNode;
  children?: ReactNode;
  className?: string;
}

/** Stays in the page while closed, only hidden. Handles no keys: Escape does not close it. */
export function Modal({ isOpen, onClose, title, actions, children, className = "" }: ModalProps) {
  return (
    <div
      role="presentation"
      hidden={!isOpen}
      data-open={isOpen}
      className={`fixed inset-0 z-50 items-center justify-center bg-black/40 ${isOpen ? "flex" : "hidden"} ${className}`}
      onClick={(event) => {
        if (event.target === event.currentTarget) onClose();
      }}
    >
      <div
        role="dialog"
        aria-modal="true"
        className="relative max-h-screen w-full max-w-[32rem] animate-[quillory-pop_150ms_ease-out] overflow-y-auto rounded-box bg-base-100 p-6 shadow-2xl"
      >
        <Button type="button" size="sm" shape="circle" styleType="ghost" aria-label="Close" className="absolute right-2 top-2"
          onClick={onClose} icon={<X size={18} />} />
        {title && <h3 className="text-lg font-bold">{title}</h3>}
        <div className="py-4">{children}</div>
        {actions && <div className="mt-6 flex justify-end gap-2">{actions}</div>}
      </div>
    </div>
  );
}
