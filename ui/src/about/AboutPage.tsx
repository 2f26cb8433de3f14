import { Button } from "../components";
import { defineMessage, useIntl } from "../i18n";
import { closeCurrentWindow } from "../shell";

/** Only a "v" at the very start goes: "v0.4.3" reads "0.4.3". */
export const displayVersion = (version: string) => version.replace(/^v/, "");

const close = defineMessage({ id: "about.close", defaultMessage: "Close", description: "Button: closes the About window" });

export function AboutPage({ version = __QUILLORY_VERSION__ }: { version?: string }) {
  const intl = useIntl();
  return (
    <div className="flex min-h-screen flex-col bg-base-100 p-6">
      <div className="rounded-box bg-base-200 p-5">
        <div className="flex items-center gap-3">
          <img src="/quillory_logo_1024_square.png" alt="Quillory" className="h-10 rounded-btn" />
          <span className="text-xl font-bold">Quillory</span>
        </div>
        <p className="mt-3 text-sm opacity-70" dir="ltr">{displayVersion(version)}</p>
      </div>
      <div className="mt-auto flex justify-end pt-4">
        <Button size="sm" variant="neutral" styleType="outline" type="button"
          onClick={() => closeCurrentWindow().catch(() => undefined)}>
          {intl.formatMessage(close)}
        </Button>
      </div>
    </div>
  );
}
