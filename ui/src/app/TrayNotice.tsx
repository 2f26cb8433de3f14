import { useCallback, useEffect, useState } from "react";
import { X } from "lucide-react";
import { Button } from "../components";
import { defineMessages, useIntl } from "../i18n";
import { invoke } from "../shell";
import { useShellEvent } from "./hooks";

const m = defineMessages({
  text: { id: "trayNotice.text", defaultMessage: "This desktop shows no tray icons. Quillory keeps running and reminding you when its window is closed; open it again from the applications menu.", description: "Notice above every page on a desktop without a notification area" },
  dismiss: { id: "trayNotice.dismiss", defaultMessage: "Dismiss tray notice", description: "Accessible name of the notice's close button" },
});

/**
 * On a desktop without a notification area the program has no icon to come back from: said
 * once, until dismissed, and gone by itself when a tray turns up after all.
 */
export function TrayNotice() {
  const intl = useIntl();
  const [shown, setShown] = useState(false);
  const ask = useCallback(() => {
    invoke<boolean>("get_tray_notice")
      .then(setShown)
      .catch((error) => console.error("Failed to ask about the tray:", error));
  }, []);
  useEffect(ask, [ask]);
  useShellEvent("tray-notice-changed", ask);

  const dismiss = () => {
    setShown(false);
    invoke("dismiss_tray_notice").catch((error) => console.error("Failed to dismiss the tray notice:", error));
  };

  if (!shown) return null;
  return (
    <div role="status" className="alert mb-4 flex items-start justify-between gap-2 bg-base-200">
      <p className="text-sm">{intl.formatMessage(m.text)}</p>
      <Button type="button" size="xs" shape="circle" styleType="ghost" aria-label={intl.formatMessage(m.dismiss)}
        onClick={dismiss} icon={<X size={16} />} />
    </div>
  );
}
