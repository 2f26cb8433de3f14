import { useEffect, useRef, useState, type FormEvent } from "react";
import { useNavigate } from "react-router-dom";
import { toast } from "react-toastify";
import { Button, Input, Modal, Toggle } from "../components";
import { useAppContext } from "../app/AppContext";
import { useLeaveGuard } from "../app/LeaveGuard";
import { ReminderNotice } from "../app/ReminderNotice";
import { reportFailure } from "../app/report";
import { useShellEvent } from "../app/hooks";
import { defineMessages, fallbackFor, languages, t, useIntl } from "../i18n";
import { formatPercent, isolate } from "../i18n/formats";
import { coreRefusal } from "../i18n/refusals";
import { invoke, quitApp } from "../shell";
import type { Preferences, Settings, ThemeChoice } from "./records";
import { RelearningSteps } from "./RelearningSteps";
import { SyncCard } from "./SyncCard";
import { WorkloadChart } from "./Workload";

const savedForMs = 2000;

const m = defineMessages({
  signedOut: { id: "settings.signedOut", defaultMessage: "Signed out", description: "Toast after signing out" },
  profile: { id: "settings.profile", defaultMessage: "Profile", description: "Card heading: the account signed in" },
  email: { id: "login.email", defaultMessage: "Email", description: "Field: the account's e-mail address" },
  logOut: { id: "settings.logOut", defaultMessage: "Log Out", description: "Button: signs out" },
  notSignedIn: { id: "settings.notSignedIn", defaultMessage: "You are not signed in.", description: "Profile card when nobody is signed in" },
  logIn: { id: "login.title", defaultMessage: "Log In", description: "The sign-in page's heading and its button" },
  autostartFailed: { id: "settings.autostartFailed", defaultMessage: "Could not change start at sign-in: {reason}", description: "Error toast; reason is the system's own words" },
  autostart: { id: "settings.autostart", defaultMessage: "Start at Sign-in", description: "Card heading" },
  autostartToggle: { id: "settings.autostartToggle", defaultMessage: "Start Quillory when I sign in", description: "Switch: start the program with the desktop session" },
  autostartText: { id: "settings.autostartText", defaultMessage: "Quillory then starts in the notification area, without its window.", description: "Below the start-at-sign-in switch" },
  quitFailed: { id: "settings.quitFailed", defaultMessage: "Failed to quit Quillory", description: "Error toast" },
  quit: { id: "settings.quit", defaultMessage: "Quit", description: "Card heading" },
  quitText: { id: "settings.quitText", defaultMessage: "Quillory stops reminding you until you start it again.", description: "Text of the Quit card" },
  quitButton: { id: "settings.quitButton", defaultMessage: "Quit Quillory", description: "Button: ends the program" },
  themeSystem: { id: "settings.themeSystem", defaultMessage: "System", description: "Theme choice: follow the desktop" },
  themeLight: { id: "settings.themeLight", defaultMessage: "Light", description: "Theme choice" },
  themeDark: { id: "settings.themeDark", defaultMessage: "Dark", description: "Theme choice" },
  themeFailed: { id: "settings.themeFailed", defaultMessage: "Failed to change the theme", description: "Error toast" },
  reviewFailed: { id: "settings.reviewFailed", defaultMessage: "Failed to change spaced repetition", description: "Error toast" },
  spaced: { id: "settings.spaced", defaultMessage: "Spaced Repetition", description: "Card heading" },
  spacedToggle: { id: "settings.spacedToggle", defaultMessage: "Bring back the words I am about to forget", description: "Switch: spaced repetition on or off" },
  retention: { id: "settings.retention", defaultMessage: "Desired retention: {percent}", description: "Slider label; percent is e.g. 90 %" },
  retentionText: { id: "settings.retentionText", defaultMessage: "Higher means words come back sooner, and more often.", description: "Below the retention slider" },
  quiz: { id: "settings.quiz", defaultMessage: "Quiz me: show the meaning when I ask", description: "Switch: reminders hide the meaning until asked" },
  quizText: { id: "settings.quizText", defaultMessage: "Answer Again or Good on each reminder; the words you hold come back less often.", description: "Below the quiz switch; Again and Good are the reminder's buttons" },
  appearance: { id: "settings.appearance", defaultMessage: "Appearance", description: "Card heading" },
  theme: { id: "settings.theme", defaultMessage: "Theme", description: "Group title of the theme choices" },
  themeText: { id: "settings.themeText", defaultMessage: "System follows the light or dark setting of your desktop.", description: "Below the theme choices; System is the first choice" },
  language: { id: "settings.language", defaultMessage: "Language", description: "Select: the language of Quillory's own words" },
  systemLanguage: { id: "settings.systemLanguage", defaultMessage: "System default", description: "Language choice: the desktop's language" },
  systemFallback: {
    id: "settings.systemFallback",
    defaultMessage: "{system} has no catalogue of its own: the system default is {language}.",
    description: "Under the language choice when the desktop's language has no catalogue; system is its name, language the one spoken instead, named in itself",
  },
  languageFailed: { id: "settings.languageFailed", defaultMessage: "Failed to change the language: {reason}", description: "Error toast; reason is why, e.g. the language is unknown" },
  quietHours: { id: "settings.quietHours", defaultMessage: "Quiet Hours", description: "Card heading" },
  quietToggle: { id: "settings.quietToggle", defaultMessage: "Quiet hours", description: "Switch: no reminders between two times" },
  from: { id: "settings.from", defaultMessage: "From", description: "Field: where quiet hours start" },
  to: { id: "settings.to", defaultMessage: "To", description: "Field: where quiet hours end" },
  quietText: { id: "settings.quietText", defaultMessage: "No reminder comes between these times; the span may run past midnight.", description: "Below the quiet hours" },
  saveQuiet: { id: "settings.saveQuiet", defaultMessage: "Save Quiet Hours", description: "Button" },
  saved: { id: "settings.saved", defaultMessage: "Saved!", description: "Shown for a moment after saving" },
  speakFailed: { id: "settings.speakFailed", defaultMessage: "Failed to change reading aloud", description: "Error toast" },
  speakToggle: { id: "settings.speakToggle", defaultMessage: "Read each reminder's word aloud", description: "Switch" },
  saveFailed: { id: "settings.saveFailed", defaultMessage: "Failed to save settings", description: "Error toast" },
  loading: { id: "common.loading", defaultMessage: "Loading...", description: "Shown while a page's data is on its way" },
  title: { id: "settings.title", defaultMessage: "Settings", description: "The settings page's heading" },
  notificationSettings: { id: "settings.notificationSettings", defaultMessage: "Notification Settings", description: "Card heading" },
  interval: { id: "settings.interval", defaultMessage: "Notification Interval (minutes)", description: "Field: minutes between reminders" },
  intervalText: { id: "settings.intervalText", defaultMessage: "Between 1 and 1440 minutes (24 hours)", description: "Below the interval field" },
  notifications: { id: "settings.notifications", defaultMessage: "Notifications", description: "Group title" },
  pings: { id: "settings.pings", defaultMessage: "Receive Quillory pings", description: "Switch: reminders on or off" },
  saveSettings: { id: "settings.save", defaultMessage: "Save Settings", description: "Button" },
  unsaved: { id: "settings.unsaved", defaultMessage: "Save your changes?", description: "Dialog's title on leaving Settings with the notification settings changed and not saved" },
  unsavedText: { id: "settings.unsavedText", defaultMessage: "The notification settings have changes that are not saved yet.", description: "Text of the dialog on leaving Settings with changes not saved" },
  unsavedSave: { id: "common.save", defaultMessage: "Save", description: "Button: stores what the dialog shows" },
  unsavedDiscard: { id: "settings.discard", defaultMessage: "Discard", description: "Button of the unsaved-changes dialog: leaves without saving" },
});

/**
 * A setting stored the moment it changed says so, briefly: one toast however many change in a
 * row (a slider dragged), unlike the forms, which say "Saved!" beside their button.
 */
function savedAtOnce() {
  toast.success(t(m.saved), { toastId: "saved-at-once", autoClose: 1500 });
}

function ProfileCard() {
  const { isUserLoggedIn, userData, logout } = useAppContext();
  const navigate = useNavigate();
  const intl = useIntl();
  const signOut = async () => {
    await logout();
    toast.success(t(m.signedOut));
  };
  return (
    <section className="card bg-base-200 shadow-sm">
      <div className="card-body gap-4 p-6">
        <h2 className="card-title">{intl.formatMessage(m.profile)}</h2>
        {isUserLoggedIn && userData ? (
          <>
            <div className="flex min-w-0 flex-col">
              <span className="text-sm opacity-80">{intl.formatMessage(m.email)}</span>
              <span className="truncate font-medium" dir="ltr">{userData.email}</span>
            </div>
            <Button type="button" variant="neutral" styleType="outline" className="w-fit" onClick={() => void signOut()}>
              {intl.formatMessage(m.logOut)}
            </Button>
          </>
        ) : (
          <>
            <p>{intl.formatMessage(m.notSignedIn)}</p>
            <Button type="button" variant="primary" className="w-fit" onClick={() => navigate("/login")}>
              {intl.formatMessage(m.logIn)}
            </Button>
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
  const intl = useIntl();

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
      savedAtOnce();
    } catch (error) {
      setEnabled(!wanted);
      // The system's own reason, e.g. a folder that cannot be written.
      toast.error(t(m.autostartFailed, { reason: String(error) }));
      console.error("Failed to change start at sign-in:", error);
    } finally {
      setBusy(false);
    }
  };

  return (
    <section className="card bg-base-200 shadow-sm">
      <div className="card-body gap-4 p-6">
        <h2 className="card-title">{intl.formatMessage(m.autostart)}</h2>
        <Toggle label={intl.formatMessage(m.autostartToggle)} checked={enabled ?? false} disabled={enabled === null || busy}
          onChange={(event) => void change(event.target.checked)} />
        <p className="text-xs opacity-80">{intl.formatMessage(m.autostartText)}</p>
      </div>
    </section>
  );
}

/** The way out on every desktop, also where no tray icon offers its Quit. */
function QuitCard() {
  const intl = useIntl();
  const quit = () => {
    quitApp().catch((error) => reportFailure(t(m.quitFailed), error));
  };
  return (
    <section className="card bg-base-200 shadow-sm">
      <div className="card-body gap-4 p-6">
        <h2 className="card-title">{intl.formatMessage(m.quit)}</h2>
        <p className="text-xs opacity-80">{intl.formatMessage(m.quitText)}</p>
        <Button type="button" variant="neutral" styleType="outline" className="w-fit" onClick={quit}>
          {intl.formatMessage(m.quitButton)}
        </Button>
      </div>
    </section>
  );
}

const themeLabels = [["system", m.themeSystem], ["light", m.themeLight], ["dark", m.themeDark]] as const;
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
  const intl = useIntl();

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

  // The learner's own preferences kept in step (not the theme nor quiet hours, this computer's):
  // another computer's choice shows here when it comes.
  useShellEvent("sync-changed", () => {
    invoke<Preferences>("get_preferences")
      .then(({ spaced, retention, quiz, relearningSteps }) =>
        setStored((now) => (now ? { ...now, spaced, retention, quiz, relearningSteps } : now)))
      .catch((error) => console.error("Failed to load preferences:", error));
  });

  const store = async (next: Preferences) => {
    await invoke("update_preferences", { ...next });
    setStored(next);
  };

  const pickTheme = async (theme: ThemeChoice) => {
    if (!stored) return;
    try {
      await store({ ...stored, theme });
      savedAtOnce();
    } catch (error) {
      reportFailure(t(m.themeFailed), error);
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
      // The core's own words, in the user's language: a malformed time or a span of no length.
      toast.error(coreRefusal(error));
      console.error("Failed to save quiet hours:", error);
    }
  };

  // Spaced repetition applies at once, one choice at a time.
  const changeReview = async (change: Partial<Pick<Preferences, "spaced" | "retention" | "quiz" | "relearningSteps">>) => {
    if (!stored) return;
    const before = stored;
    setStored({ ...stored, ...change });
    try {
      await invoke("update_preferences", change);
      savedAtOnce();
    } catch (error) {
      setStored(before);
      reportFailure(t(m.reviewFailed), error);
    }
  };
  const retentionPercent = Math.round((stored?.retention ?? 0.9) * 100);
  const retentionText = formatPercent(intl, retentionPercent / 100);
  const say = intl.formatMessage;

  return (
    <>
      <section className="card bg-base-200 shadow-sm">
        <div className="card-body gap-4 p-6">
          <h2 className="card-title">{say(m.spaced)}</h2>
          <Toggle label={say(m.spacedToggle)} checked={stored?.spaced ?? false} disabled={!stored}
            onChange={(event) => void changeReview({ spaced: event.target.checked })} />
          <div className="flex flex-col gap-1">
            <label htmlFor="retention" className="text-sm font-bold">{say(m.retention, { percent: retentionText })}</label>
            <input id="retention" type="range" className="range range-sm" min={70} max={97} step={1}
              value={retentionPercent} disabled={!stored}
              aria-valuetext={retentionText}
              onChange={(event) => void changeReview({ retention: Number(event.target.value) / 100 })} />
            <p className="text-xs">{say(m.retentionText)}</p>
            <WorkloadChart retention={stored?.retention} />
          </div>
          <RelearningSteps steps={stored?.relearningSteps} disabled={!stored}
            onChange={(relearningSteps) => changeReview({ relearningSteps })} />
          <Toggle label={say(m.quiz)} checked={stored?.quiz ?? false} disabled={!stored}
            onChange={(event) => void changeReview({ quiz: event.target.checked })} />
          <p className="text-xs">{say(m.quizText)}</p>
        </div>
      </section>
      <section className="card bg-base-200 shadow-sm">
        <div className="card-body gap-4 p-6">
          <h2 className="card-title">{say(m.appearance)}</h2>
          <fieldset className="flex flex-col gap-2" disabled={!stored}>
            <legend className="mb-2 text-sm font-bold">{say(m.theme)}</legend>
            <div className="flex flex-wrap gap-4">
              {themeLabels.map(([value, label]) => (
                <label key={value} className="inline-flex cursor-pointer items-center gap-2">
                  <input type="radio" name="theme" className="radio radio-sm" value={value}
                    checked={(stored?.theme ?? "system") === value} onChange={() => void pickTheme(value)} />
                  <span>{say(label)}</span>
                </label>
              ))}
            </div>
          </fieldset>
          <p className="text-xs">{say(m.themeText)}</p>
          <LanguageSelect />
        </div>
      </section>
      <section className="card bg-base-200 shadow-sm">
        <div className="card-body gap-4 p-6">
          <h2 className="card-title">{say(m.quietHours)}</h2>
          <form onSubmit={(event) => void saveQuiet(event)} className="flex flex-col gap-4">
            <Toggle label={say(m.quietToggle)} checked={quietOn} disabled={!stored} onChange={(event) => setQuietOn(event.target.checked)} />
            {quietOn && (
              <div className="flex flex-wrap gap-4">
                <Input type="time" name="quietStart" label={say(m.from)} required value={start} onChange={(event) => setStart(event.target.value)} />
                <Input type="time" name="quietEnd" label={say(m.to)} required value={end} onChange={(event) => setEnd(event.target.value)} />
              </div>
            )}
            <p className="text-xs">{say(m.quietText)}</p>
            <div className="flex items-center gap-3">
              <Button type="submit" variant="primary" disabled={!stored}>{say(m.saveQuiet)}</Button>
              {saved && <span className="font-medium text-success" role="status">{say(m.saved)}</span>}
            </div>
          </form>
        </div>
      </section>
    </>
  );
}

const systemName = (tag: string, locale: string) => {
  try {
    return new Intl.DisplayNames([locale, "en"], { type: "language" }).of(tag) ?? tag;
  } catch {
    return tag;
  }
};

/**
 * The language of Quillory's own words: the system's, or one named in itself. Stored at once;
 * every window switches when the program tells them the preferences changed.
 */
function LanguageSelect() {
  const intl = useIntl();
  // The web view's language is the system's locale ("zh-TW", "pt-PT").
  const system = navigator.language;
  const fallback = fallbackFor(system);
  const [chosen, setChosen] = useState<string | null | undefined>(undefined);
  useEffect(() => {
    invoke<Preferences>("get_preferences")
      .then((preferences) => setChosen(preferences.language ?? null))
      .catch((error) => console.error("Failed to load preferences:", error));
  }, []);
  useShellEvent<Preferences>("preferences-changed", (preferences) => {
    if (preferences && "language" in preferences) setChosen(preferences.language ?? null);
  });
  const change = async (language: string | null) => {
    const before = chosen;
    setChosen(language);
    try {
      await invoke("update_preferences", { language });
      savedAtOnce();
    } catch (error) {
      setChosen(before);
      reportFailure(t(m.languageFailed, { reason: coreRefusal(error) }), error);
    }
  };
  return (
    <div className="flex flex-col gap-1">
      <label htmlFor="language" className="text-sm font-bold">{intl.formatMessage(m.language)}</label>
      <select id="language" className="select select-bordered select-sm w-full max-w-[20rem]" value={chosen ?? ""} disabled={chosen === undefined}
        onChange={(event) => void change(event.target.value || null)}>
        <option value="">{intl.formatMessage(m.systemLanguage)}</option>
        {languages.map((l) => <option key={l.tag} value={l.tag} lang={l.tag} dir={l.dir ?? "ltr"}>{l.name}</option>)}
      </select>
      {fallback && (
        <p className="text-xs">
          {intl.formatMessage(m.systemFallback, {
            system: isolate(intl, systemName(system, intl.locale)),
            language: isolate(intl, languages.find((l) => l.tag === fallback)?.name ?? fallback),
          })}
        </p>
      )}
    </div>
  );
}

/** Reading each reminder's word aloud: applied at once, apart from the interval's form. */
function SpeakRemindersToggle() {
  const intl = useIntl();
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
      savedAtOnce();
    } catch (error) {
      setOn(before);
      reportFailure(t(m.speakFailed), error);
    }
  };
  return (
    <Toggle label={intl.formatMessage(m.speakToggle)} checked={on ?? false} disabled={on === null}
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
  // Counts the saves, so the notice of why no reminder comes is asked again after each.
  const [saves, setSaves] = useState(0);
  const intl = useIntl();
  const say = intl.formatMessage;

  // What is stored, to tell the form's changes not yet saved.
  const [stored, setStored] = useState<{ interval: string; on: boolean } | null>(null);
  const [leaving, setLeaving] = useState<(() => void) | null>(null);
  const staying = useRef<(() => void) | null>(null);
  const form = useRef<HTMLFormElement>(null);
  const unsaved = stored !== null && (stored.interval !== intervalText || stored.on !== notificationsOn);
  useLeaveGuard((leave, stay) => {
    if (!unsaved) return false;
    setLeaving(() => leave);
    staying.current = stay;
    return true;
  });

  useEffect(() => {
    invoke<Settings>("get_settings")
      .then((settings) => {
        setIntervalText(String(settings.interval_minutes));
        setNotificationsOn(settings.is_active);
        setStored({ interval: String(settings.interval_minutes), on: settings.is_active });
      })
      .catch((error) => console.error("Failed to load settings:", error))
      .finally(() => setLoading(false));
  }, []);

  // Reached only when the field's range and whole-number checks passed.
  const save = async (event?: FormEvent) => {
    event?.preventDefault();
    try {
      await invoke("update_settings", { intervalMinutes: Number(intervalText), isActive: notificationsOn });
      setStored({ interval: intervalText, on: notificationsOn });
      setSaved(true);
      setSaves((count) => count + 1);
      setTimeout(() => setSaved(false), savedForMs);
      return true;
    } catch (error) {
      reportFailure(t(m.saveFailed), error);
      return false;
    }
  };

  // Saved as the form would save it: a field the form refuses stays, and so does the page.
  const saveAndLeave = async () => {
    const leave = leaving;
    setLeaving(null);
    if (form.current?.reportValidity() && (await save()) && leave) {
      leave();
    } else {
      staying.current?.();
    }
  };
  const discardAndLeave = () => {
    const leave = leaving;
    setLeaving(null);
    // A window closed keeps its page: the changes go back to what is stored.
    if (stored) {
      setIntervalText(stored.interval);
      setNotificationsOn(stored.on);
    }
    leave?.();
  };

  if (loading) return <p className="py-8 text-center">{say(m.loading)}</p>;

  return (
    <div className="mx-auto flex w-full max-w-[32rem] flex-col gap-4">
      <h1 className="text-2xl font-bold">{say(m.title)}</h1>
      <ProfileCard />
      <section className="card bg-base-200 shadow-sm">
        <div className="card-body gap-4 p-6">
          <h2 className="card-title">{say(m.notificationSettings)}</h2>
          <form ref={form} onSubmit={(event) => void save(event)} className="flex flex-col gap-6">
            <div className="flex flex-col gap-1">
              <Input type="number" name="interval" label={say(m.interval)} min={1} max={1440} step={1} required
                value={intervalText} onChange={(event) => setIntervalText(event.target.value)} className="max-w-none" />
              <p className="text-xs opacity-80">{say(m.intervalText)}</p>
            </div>
            <fieldset className="flex flex-col gap-2">
              <legend className="mb-2 text-sm font-bold">{say(m.notifications)}</legend>
              <Toggle label={say(m.pings)} checked={notificationsOn}
                onChange={(event) => setNotificationsOn(event.target.checked)} />
              <SpeakRemindersToggle />
            </fieldset>
            <div className="flex items-center gap-3">
              <Button type="submit" variant="primary">{say(m.saveSettings)}</Button>
              {saved && <span className="font-medium text-success">{say(m.saved)}</span>}
            </div>
          </form>
          <ReminderNotice asked={saves} />
        </div>
      </section>
      <PreferenceCards />
      <SyncCard />
      <SignInCard />
      <QuitCard />
      <p className="text-start text-xs opacity-80" dir="ltr">{__QUILLORY_VERSION__}</p>
      <Modal isOpen={leaving !== null} onClose={() => {
        setLeaving(null);
        staying.current?.();
      }} title={say(m.unsaved)}
        actions={
          <>
            <Button type="button" styleType="ghost" onClick={discardAndLeave}>{say(m.unsavedDiscard)}</Button>
            <Button type="button" variant="primary" onClick={() => void saveAndLeave()}>{say(m.unsavedSave)}</Button>
          </>
        }>
        <p>{say(m.unsavedText)}</p>
      </Modal>
    </div>
  );
}
