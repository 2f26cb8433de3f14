import { useEffect, useState, type FormEvent } from "react";
import { useNavigate } from "react-router-dom";
import { toast } from "react-toastify";
import { Button, Input, Toggle } from "../components";
import { useAppContext } from "../app/AppContext";
import { reportFailure } from "../app/report";
import { invoke, quitApp } from "../shell";
import type { Preferences, Settings, ThemeChoice } from "./records";

const savedForMs = 2000;

function ProfileCard() {
  const { isUserLoggedIn, userData, logout } = useAppContext();
  const navigate = useNavigate();
  const signOut = async () => {
    await logout();
    toast.success("Signed out");
  };
  return (
    <section className="card bg-base-200 shadow-sm">
      <div className="card-body gap-4 p-6">
        <h2 className="card-title">Profile</h2>
        {isUserLoggedIn && userData ? (
          <>
            <div className="flex min-w-0 flex-col">
              <span className="text-sm opacity-80">Email</span>
              <span className="truncate font-medium">{userData.email}</span>
            </div>
            <Button type="button" variant="neutral" styleType="outline" className="w-fit" onClick={() => void signOut()}>
              Log Out
            </Button>
          </>
        ) : (
          <>
            <p>You are not signed in.</p>
            <Button type="button" variant="primary" className="w-fit" onClick={() => navigate("/login")}>Log In</Button>
          </>
        )}
      </div>
    </section>
  );
}

/**
 * Start at sign-in. The system keeps the state (an autostart entry, the Run key), so the
 * switch shows what is there and changes it at once, outside the form's Save.
 */
function SignInCard() {
  const [enabled, setEnabled] = useState<boolean | null>(null);
  const [busy, setBusy] = useState(false);

  useEffect(() => {
    invoke<boolean>("get_autostart")
      .then(setEnabled)
      .catch((error) => console.error("Failed to read start at sign-in:", error));
  }, []);

  const change = async (wanted: boolean) => {
    setBusy(true);
    setEnabled(wanted);
    try {
      await invoke("set_autostart", { enabled: wanted });
    } catch (error) {
      setEnabled(!wanted);
      // The system's own reason, e.g. a folder that cannot be written.
      toast.error(`Could not change start at sign-in: ${String(error)}`);
      console.error("Failed to change start at sign-in:", error);
    } finally {
      setBusy(false);
    }
  };

  return (
    <section className="card bg-base-200 shadow-sm">
      <div className="card-body gap-4 p-6">
        <h2 className="card-title">Start at Sign-in</h2>
        <Toggle label="Start Quillory when I sign in" checked={enabled ?? false} disabled={enabled === null || busy}
          onChange={(event) => void change(event.target.checked)} />
        <p className="text-xs opacity-80">Quillory then starts in the notification area, without its window.</p>
      </div>
    </section>
  );
}

/** The way out on every desktop, also where no tray icon offers its Quit. */
function QuitCard() {
  const quit = () => {
    quitApp().catch((error) => reportFailure("Failed to quit Quillory", error));
  };
  return (
    <section className="card bg-base-200 shadow-sm">
      <div className="card-body gap-4 p-6">
        <h2 className="card-title">Quit</h2>
        <p className="text-xs opacity-80">Quillory stops reminding you until you start it again.</p>
        <Button type="button" variant="neutral" styleType="outline" className="w-fit" onClick={quit}>Quit Quillory</Button>
      </div>
    </section>
  );
}

const themeLabels: [ThemeChoice, string][] = [["system", "System"], ["light", "Light"], ["dark", "Dark"]];
// Where switched-on quiet hours start: the night.
const usualQuiet = { quietStart: "22:00", quietEnd: "07:00" };

/**
 * The theme and the quiet hours, stored together. The theme applies as soon as it is picked;
 * quiet hours when saved.
 */
function PreferenceCards() {
  const [stored, setStored] = useState<Preferences | null>(null);
  const [quietOn, setQuietOn] = useState(false);
  const [start, setStart] = useState(usualQuiet.quietStart);
  const [end, setEnd] = useState(usualQuiet.quietEnd);
  const [saved, setSaved] = useState(false);

  useEffect(() => {
    invoke<Preferences>("get_preferences")
      .then((preferences) => {
        setStored(preferences);
        setQuietOn(preferences.quietStart !== null);
        setStart(preferences.quietStart ?? usualQuiet.quietStart);
        setEnd(preferences.quietEnd ?? usualQuiet.quietEnd);
      })
      .catch((error) => console.error("Failed to load preferences:", error));
  }, []);

  const store = async (next: Preferences) => {
    await invoke("update_preferences", { ...next });
    setStored(next);
  };

  const pickTheme = async (theme: ThemeChoice) => {
    if (!stored) return;
    try {
      await store({ ...stored, theme });
    } catch (error) {
      reportFailure("Failed to change the theme", error);
    }
  };

  const saveQuiet = async (event: FormEvent) => {
    event.preventDefault();
    if (!stored) return;
    try {
      await store({ ...stored, ...(quietOn ? { quietStart: start, quietEnd: end } : { quietStart: null, quietEnd: null }) });
      setSaved(true);
      setTimeout(() => setSaved(false), savedForMs);
    } catch (error) {
      // The core's own words: a malformed time or a span of no length.
      toast.error(String(error));
      console.error("Failed to save quiet hours:", error);
    }
  };

  // Spaced repetition applies at once, one choice at a time.
  const changeReview = async (change: Partial<Pick<Preferences, "spaced" | "retention" | "quiz">>) => {
    if (!stored) return;
    const before = stored;
    setStored({ ...stored, ...change });
    try {
      await invoke("update_preferences", change);
    } catch (error) {
      setStored(before);
      reportFailure("Failed to change spaced repetition", error);
    }
  };
  const retentionPercent = Math.round((stored?.retention ?? 0.9) * 100);

  return (
    <>
      <section className="card bg-base-200 shadow-sm">
        <div className="card-body gap-4 p-6">
          <h2 className="card-title">Spaced Repetition</h2>
          <Toggle label="Bring back the words I am about to forget" checked={stored?.spaced ?? false} disabled={!stored}
            onChange={(event) => void changeReview({ spaced: event.target.checked })} />
          <div className="flex flex-col gap-1">
            <label htmlFor="retention" className="text-sm font-bold">Desired retention: {retentionPercent} %</label>
            <input id="retention" type="range" className="range range-sm" min={70} max={97} step={1}
              value={retentionPercent} disabled={!stored}
              aria-valuetext={`${retentionPercent} %`}
              onChange={(event) => void changeReview({ retention: Number(event.target.value) / 100 })} />
            <p className="text-xs">Higher means words come back sooner, and more often.</p>
          </div>
          <Toggle label="Quiz me: show the meaning when I ask" checked={stored?.quiz ?? false} disabled={!stored}
            onChange={(event) => void changeReview({ quiz: event.target.checked })} />
          <p className="text-xs">Answer Again or Good on each reminder; the words you hold come back less often.</p>
        </div>
      </section>
      <section className="card bg-base-200 shadow-sm">
        <div className="card-body gap-4 p-6">
          <h2 className="card-title">Appearance</h2>
          <fieldset className="flex flex-col gap-2" disabled={!stored}>
            <legend className="mb-2 text-sm font-bold">Theme</legend>
            <div className="flex flex-wrap gap-4">
              {themeLabels.map(([value, label]) => (
                <label key={value} className="inline-flex cursor-pointer items-center gap-2">
                  <input type="radio" name="theme" className="radio radio-sm" value={value}
                    checked={(stored?.theme ?? "system") === value} onChange={() => void pickTheme(value)} />
                  <span>{label}</span>
                </label>
              ))}
            </div>
          </fieldset>
          <p className="text-xs">System follows the light or dark setting of your desktop.</p>
        </div>
      </section>
      <section className="card bg-base-200 shadow-sm">
        <div className="card-body gap-4 p-6">
          <h2 className="card-title">Quiet Hours</h2>
          <form onSubmit={(event) => void saveQuiet(event)} className="flex flex-col gap-4">
            <Toggle label="Quiet hours" checked={quietOn} disabled={!stored} onChange={(event) => setQuietOn(event.target.checked)} />
            {quietOn && (
              <div className="flex flex-wrap gap-4">
                <Input type="time" name="quietStart" label="From" required value={start} onChange={(event) => setStart(event.target.value)} />
                <Input type="time" name="quietEnd" label="To" required value={end} onChange={(event) => setEnd(event.target.value)} />
              </div>
            )}
            <p className="text-xs">No reminder comes between these times; the span may run past midnight.</p>
            <div className="flex items-center gap-3">
              <Button type="submit" variant="primary" disabled={!stored}>Save Quiet Hours</Button>
              {saved && <span className="font-medium text-success" role="status">Saved!</span>}
            </div>
          </form>
        </div>
      </section>
    </>
  );
}

/** Reading each reminder's word aloud: applied at once, apart from the interval's form. */
function SpeakRemindersToggle() {
  const [on, setOn] = useState<boolean | null>(null);
  useEffect(() => {
    invoke<Preferences>("get_preferences")
      .then((preferences) => setOn(preferences.speakReminders ?? false))
      .catch((error) => console.error("Failed to load preferences:", error));
  }, []);
  const change = async (speakReminders: boolean) => {
    const before = on;
    setOn(speakReminders);
    try {
      await invoke("update_preferences", { speakReminders });
    } catch (error) {
      setOn(before);
      reportFailure("Failed to change reading aloud", error);
    }
  };
  return (
    <Toggle label="Read each reminder's word aloud" checked={on ?? false} disabled={on === null}
      onChange={(event) => void change(event.target.checked)} />
  );
}

/** Who is signed in, and how often (and whether) a word is shown. */
export function SettingsPage() {
  // The field's own text, so clearing it shows an empty field; the form refuses it as missing.
  const [intervalText, setIntervalText] = useState("60");
  const [notificationsOn, setNotificationsOn] = useState(false);
  const [loading, setLoading] = useState(true);
  const [saved, setSaved] = useState(false);

  useEffect(() => {
    invoke<Settings>("get_settings")
      .then((settings) => {
        setIntervalText(String(settings.interval_minutes));
        setNotificationsOn(settings.is_active);
      })
      .catch((error) => console.error("Failed to load settings:", error))
      .finally(() => setLoading(false));
  }, []);

  // Reached only when the field's range and whole-number checks passed.
  const save = async (event: FormEvent) => {
    event.preventDefault();
    try {
      await invoke("update_settings", { intervalMinutes: Number(intervalText), isActive: notificationsOn });
      setSaved(true);
      setTimeout(() => setSaved(false), savedForMs);
    } catch (error) {
      reportFailure("Failed to save settings", error);
    }
  };

  if (loading) return <p className="py-8 text-center">Loading...</p>;

  return (
    <div className="mx-auto flex w-full max-w-[32rem] flex-col gap-4">
      <h1 className="text-2xl font-bold">Settings</h1>
      <ProfileCard />
      <section className="card bg-base-200 shadow-sm">
        <div className="card-body gap-4 p-6">
          <h2 className="card-title">Notification Settings</h2>
          <form onSubmit={(event) => void save(event)} className="flex flex-col gap-6">
            <div className="flex flex-col gap-1">
              <Input type="number" name="interval" label="Notification Interval (minutes)" min={1} max={1440} step={1} required
                value={intervalText} onChange={(event) => setIntervalText(event.target.value)} className="max-w-none" />
              <p className="text-xs opacity-80">Between 1 and 1440 minutes (24 hours)</p>
            </div>
            <fieldset className="flex flex-col gap-2">
              <legend className="mb-2 text-sm font-bold">Notifications</legend>
              <Toggle label="Receive Quillory pings" checked={notificationsOn}
                onChange={(event) => setNotificationsOn(event.target.checked)} />
              <SpeakRemindersToggle />
            </fieldset>
            <div className="flex items-center gap-3">
              <Button type="submit" variant="primary">Save Settings</Button>
              {saved && <span className="font-medium text-success">Saved!</span>}
            </div>
          </form>
        </div>
      </section>
      <PreferenceCards />
      <SignInCard />
      <QuitCard />
      <p className="text-left text-xs opacity-80">{__QUILLORY_VERSION__}</p>
    </div>
  );
}
