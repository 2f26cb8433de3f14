import { useEffect } from "react";
import { toast } from "react-toastify";
import { X } from "lucide-react";
import { Button } from "../components";
import { defineMessages, useIntl } from "../i18n";
import { invoke, openUrl } from "../shell";
import { useShellEvent } from "./hooks";
import { links } from "./links";

const m = defineMessages({
  title: { id: "update.title", defaultMessage: "Update Available!", description: "Title of the notice of a newer version" },
  dismiss: { id: "update.dismiss", defaultMessage: "Dismiss update notification", description: "Accessible name of the update notice's close button" },
  text: { id: "update.text", defaultMessage: "Get the newest features and fixes. Update now or see what's new.", description: "The update notice's text" },
  changes: { id: "update.changes", defaultMessage: "See what's new", description: "Button: opens the list of changes in the browser" },
  download: { id: "update.download", defaultMessage: "Update now", description: "Button: opens the download page in the browser" },
});

export const updateToastId = "update-available";

export function UpdateNotice({ close }: { close: () => void }) {
  const intl = useIntl();
  const open = (url: string) => {
    // The notice closes whether or not the browser could be opened.
    openUrl(url).catch(() => undefined).finally(close);
  };
  return (
    <div className="flex flex-col gap-2">
      <div className="flex items-center justify-between gap-2">
        <strong>{intl.formatMessage(m.title)}</strong>
        <Button type="button" size="xs" shape="circle" styleType="ghost" aria-label={intl.formatMessage(m.dismiss)}
          onClick={close} icon={<X size={16} />} className="text-white" />
      </div>
      <p className="text-sm opacity-70">{intl.formatMessage(m.text)}</p>
      <div className="flex gap-2">
        <Button type="button" size="sm" variant="neutral" className="border-0" onClick={() => open(links.changelog)}>
          {intl.formatMessage(m.changes)}
        </Button>
        <Button type="button" size="sm" variant="primary" onClick={() => open(links.download)}>
          {intl.formatMessage(m.download)}
        </Button>
      </div>
    </div>
  );
}

/** Shows the notice unless it is already on screen. */
export function showUpdateNotice() {
  if (toast.isActive(updateToastId)) return;
  toast(<UpdateNotice close={() => toast.dismiss(updateToastId)} />, {
    toastId: updateToastId,
    autoClose: false,
    closeButton: false,
    closeOnClick: false,
    draggable: false,
  });
}

/** No visible output: shows the notice for a pending update and for every announcement. */
export function UpdateWatcher() {
  useEffect(() => {
    invoke("get_pending_update")
      .then((pending) => {
        if (pending) showUpdateNotice();
      })
      .catch((error) => console.error("Failed to check for update:", error));
  }, []);
  useShellEvent("update-available", () => showUpdateNotice());
  return null;
}
