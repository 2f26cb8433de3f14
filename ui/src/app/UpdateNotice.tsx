import { useEffect } from "react";
import { toast } from "react-toastify";
import { X } from "lucide-react";
import { Button } from "../components";
import { invoke, openUrl } from "../shell";
import { useShellEvent } from "./hooks";
import { links } from "./links";

export const updateToastId = "update-available";

export function UpdateNotice({ close }: { close: () => void }) {
  const open = (url: string) => {
    // The notice closes whether or not the browser could be opened.
    openUrl(url).catch(() => undefined).finally(close);
  };
  return (
    <div className="flex flex-col gap-2">
      <div className="flex items-center justify-between gap-2">
        <strong>Update Available!</strong>
        <Button type="button" size="xs" shape="circle" styleType="ghost" aria-label="Dismiss update notification"
          onClick={close} icon={<X size={16} />} className="text-white" />
      </div>
      <p className="text-sm opacity-70">Get the newest features and fixes. Update now or see what's new.</p>
      <div className="flex gap-2">
        <Button type="button" size="sm" variant="neutral" className="border-0" onClick={() => open(links.changelog)}>
          See what's new
        </Button>
        <Button type="button" size="sm" variant="primary" onClick={() => open(links.download)}>
          Update now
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
