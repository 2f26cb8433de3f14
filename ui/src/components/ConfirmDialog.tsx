import { Button } from "./Button";
import { Modal } from "./Modal";

export interface ConfirmDialogProps {
  isOpen: boolean;
  message: string;
  title?: string;
  confirmLabel?: string;
  cancelLabel?: string;
  confirmVariant?: string;
  /** While true both buttons are disabled; the close button and the dark area still cancel. */
  isLoading?: boolean;
  onConfirm: () => void;
  onCancel: () => void;
}

export function ConfirmDialog({ isOpen, message, title = "Are you sure?", confirmLabel = "Confirm", cancelLabel = "Cancel",
  confirmVariant = "primary", isLoading = false, onConfirm, onCancel }: ConfirmDialogProps) {
  return (
    <Modal isOpen={isOpen} onClose={onCancel} title={title}
      actions={
        <>
          <Button type="button" styleType="ghost" disabled={isLoading} onClick={onCancel}>{cancelLabel}</Button>
          <Button type="button" variant={confirmVariant} isLoading={isLoading} onClick={onConfirm}>{confirmLabel}</Button>
        </>
      }>
      <p>{message}</p>
    </Modal>
  );
}
