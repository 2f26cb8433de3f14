import { useEffect, useId, useRef, type ReactNode } from "react";
import { X } from "lucide-react";
import { defineMessage, useIntl } from "../i18n";
import { Button } from "./Button";

const close = defineMessage({ id: "dialog.close", defaultMessage: "Close", description: "Accessible name of a dialog's closing cross" });

export interface ModalProps {
  isOpen: boolean;
  onClose: () => void;
  title?: ReactNode;
  actions?: ReactNode;
  children?: ReactNode;
  className?: string;
}

const focusable = 'a[href], button:not([disabled]), input:not([disabled]), select:not([disabled]), textarea:not([disabled]), [tabindex]:not([tabindex="-1"])';

/**
 * Keyboard focus stays inside an open dialog, Tab and Shift+Tab going round, and goes back
 * where it was when the dialog closes.
 */
function useFocusInside(isOpen: boolean, box: React.RefObject<HTMLDivElement>) {
  useEffect(() => {
    const dialog = box.current;
    if (!isOpen || !dialog) return;
    const before = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    const reachable = () => [...dialog.querySelectorAll<HTMLElement>(focusable)].filter((el) => el.getClientRects().length > 0);
    if (!dialog.contains(document.activeElement)) {
      // The first field or button of the content; the closing cross only when there is nothing else.
      const all = reachable();
      (all.find((el) => !el.hasAttribute("data-dialog-close")) ?? all[0] ?? dialog).focus();
    }
    const keepInside = (event: KeyboardEvent) => {
      if (event.key !== "Tab") return;
      const all = reachable();
      if (all.length === 0) {
        event.preventDefault();
        return;
      }
      const at = all.indexOf(document.activeElement as HTMLElement);
      if (event.shiftKey && at <= 0) {
        event.preventDefault();
        all[all.length - 1].focus();
      } else if (!event.shiftKey && (at === -1 || at === all.length - 1)) {
        event.preventDefault();
        all[0].focus();
      }
    };
    document.addEventListener("keydown", keepInside, true);
    return () => {
      document.removeEventListener("keydown", keepInside, true);
      if (before?.isConnected) before.focus();
    };
  }, [isOpen, box]);
}

/** Stays in the page while closed, only hidden. Handles no keys but Tab: Escape does not close it. */
export function Modal({ isOpen, onClose, title, actions, children, className = "" }: ModalProps) {
  const box = useRef<HTMLDivElement>(null);
  const titleId = useId();
  const intl = useIntl();
  useFocusInside(isOpen, box);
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
        ref={box}
        role="dialog"
        aria-modal="true"
        aria-labelledby={title && isOpen ? titleId : undefined}
        tabIndex={-1}
        className="relative max-h-screen w-full max-w-[32rem] animate-[quillory-pop_150ms_ease-out] overflow-y-auto rounded-box bg-base-100 p-6 shadow-2xl focus:outline-none"
      >
        <Button type="button" size="sm" shape="circle" styleType="ghost" aria-label={intl.formatMessage(close)} data-dialog-close="" className="absolute end-2 top-2"
          onClick={onClose} icon={<X size={18} />} />
        {title && <h3 id={titleId} className="text-lg font-bold">{title}</h3>}
        <div className="py-4">{children}</div>
        {actions && <div className="mt-6 flex justify-end gap-2">{actions}</div>}
      </div>
    </div>
  );
}
