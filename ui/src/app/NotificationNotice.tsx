import { useCallback, useEffect, useState } from "react";
import { defineMessages, useIntl } from "../i18n";
import { invoke } from "../shell";
import { useShellEvent } from "./hooks";

const m = defineMessages({
  text: { id: "notificationNotice.text", defaultMessage: "No notification service is running: reminders cannot be shown", description: "Notice above every page while the desktop has no notification server; reminders then come in a small window of the program's own and are not counted" },
});

/**
 * A desktop with no notification service shows no reminder card: said for as long as that lasts,
 * gone by itself once a service appears.
 */
export function NotificationNotice() {
  const intl = useIntl();
  const [shown, setShown] = useState(false);
  const ask = useCallback(() => {
    invoke<boolean>("get_notification_notice")
      .then(setShown)
      .catch((error) => console.error("Failed to ask about the notification service:", error));
  }, []);
  useEffect(ask, [ask]);
  useShellEvent("notification-notice-changed", ask);

  if (!shown) return null;
  return (
    <div role="status" className="alert mb-4 bg-base-200">
      <p className="text-sm">{intl.formatMessage(m.text)}</p>
    </div>
  );
}
