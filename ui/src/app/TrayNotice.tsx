import { useCallback, useEffect, useState } from "react";
import { X } from "lucide-react";
import { Button } from "../components";
import { invoke } from "../shell";
import { useShellEvent } from "./hooks";

/**
 * On a desktop without a notification area the program has no icon to come back from: said
 * once, until dismissed, and gone by itself when a tray turns up after all.
 */
export function TrayNotice() {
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
      <p className="text-sm">
        This desktop shows no tray icons. Quillory keeps running and reminding you when its window is closed; open it
        again from the applications menu.
      </p>
      <Button type="button" size="xs" shape="circle" styleType="ghost" aria-label="Dismiss tray notice"
        onClick={dismiss} icon={<X size={16} />} />
    </div>
  );
}
