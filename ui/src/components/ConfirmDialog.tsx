import { defineMessages, useIntl } from "../i18n";
import { Button } from "./Button";
import { Modal } from "./Modal";

const m = defineMessages({
  title: { id: "confirm.title", defaultMessage: "Are you sure?", description: "A confirmation's usual title" },
  confirm: { id: "confirm.confirm", defaultMessage: "Confirm", description: "A confirmation's usual button" },
  cancel: { id: "common.cancel", defaultMessage: "Cancel", description: "Button: closes a dialog without doing anything" },
});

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

export function ConfirmDialog({ isOpen, message, title, confirmLabel, cancelLabel,
  confirmVariant = "primary", isLoading = false, onConfirm, onCancel }: ConfirmDialogProps) {
  const intl = useIntl();
  return (
    <Modal isOpen={isOpen} onClose={onCancel} title={title ?? intl.formatMessage(m.title)}
      actions={
        <>
          <Button type="button" styleType="ghost" disabled={isLoading} onClick={onCancel}>{cancelLabel ?? intl.formatMessage(m.cancel)}</Button>
          <Button type="button" variant={confirmVariant} isLoading={isLoading} onClick={onConfirm}>{confirmLabel ?? intl.formatMessage(m.confirm)}</Button>
        </>
      }>
      <p>{message}</p>
    </Modal>
  );
}
