import { useEffect } from "react";
import { BarChart3, BookOpen, Info, Settings } from "lucide-react";
import { Link, Outlet, useLocation, useNavigate } from "react-router-dom";
import { Button } from "../components";
import { defineMessages, t, useIntl } from "../i18n";
import { createWindow, focusWindow, invoke, windowExists } from "../shell";
import type { Topic } from "../pages/records";
import type { WordToShow } from "../pages/WordTable";
import { useShellEvent } from "./hooks";
import { LeaveGuardProvider, useMayLeave } from "./LeaveGuard";
import { NotificationNotice } from "./NotificationNotice";
import { TrayNotice } from "./TrayNotice";
import { useUndeliveredAnswers } from "./UndeliveredAnswers";
import { HeldBookNotice } from "./HeldBookNotice";
import { WordBookNotice } from "./WordBookNotice";

const m = defineMessages({
  aboutTitle: { id: "about.windowTitle", defaultMessage: "About Quillory", description: "The About window's title, and the tooltip and name of the button opening it" },
  words: { id: "nav.words", defaultMessage: "Words", description: "Navigation: the topic list, where words are added" },
  progress: { id: "nav.progress", defaultMessage: "Progress", description: "Navigation: the progress page" },
  settings: { id: "nav.settings", defaultMessage: "Settings", description: "Navigation: the settings page" },
});

/** Focuses the About window when it is open, else opens it. */
export async function openAboutWindow() {
  try {
    if (await windowExists("about")) {
      await focusWindow("about");
      return;
    }
    await createWindow("about", { url: "/about.html", title: t(m.aboutTitle), width: 360, height: 260, resizable: false, center: true });
  } catch {
    // Nothing to show: the window simply does not open.
  }
}

export const isWordsPath = (path: string) => path === "/";
export const isSettingsPath = (path: string) => path === "/settings" || path.startsWith("/settings/");
export const isProgressPath = (path: string) => path === "/progress";

/**
 * A clicked reminder opens its word: the word book of its topic, or the topic list when the
 * topic was deleted meanwhile (a deleted word leaves its topic's word book at the top).
 */
function useOpenWord() {
  const navigate = useNavigate();
  const mayLeave = useMayLeave();
  useShellEvent<{ topicId: number; wordId: number }>("open-word", ({ topicId, wordId }) => {
    invoke<Topic[]>("get_topics")
      .then((topics) => {
        if (topics.some((topic) => topic.id === topicId)) {
          // Each opening anew, so a second click on the same word scrolls to it again.
          const state: WordToShow = { wordId, openedAt: Date.now() };
          const go = () => navigate(`/wordbook/${topicId}`, { state });
          if (mayLeave(go)) go();
        } else if (mayLeave(() => navigate("/"))) {
          navigate("/");
        }
      })
      .catch((error) => console.error("Failed to open the word:", error));
  });
}

function NavItem({ to, label, icon, active }: { to: string; label: string; icon: JSX.Element; active: boolean }) {
  const mayLeave = useMayLeave();
  const navigate = useNavigate();
  return (
    <Link to={to} onClick={(event) => {
      // A page with changes not yet saved asks first, then goes on by itself.
      if (!mayLeave(() => navigate(to))) event.preventDefault();
    }} className={`btn btn-ghost btn-sm h-9 min-h-0 gap-2 normal-case ${active ? "bg-neutral text-neutral-content hover:bg-neutral" : ""}`}
      aria-current={active ? "page" : undefined}>
      {icon}
      {label}
    </Link>
  );
}

export function Layout() {
  return (
    <LeaveGuardProvider>
      <LayoutInside />
    </LeaveGuardProvider>
  );
}

/**
 * The window asks the page before it hides (`__quilloryMayClose`): a page with changes not yet
 * saved asks the learner first, and the window asks again (`__quilloryCloseAnswer`) until the
 * answer is in: "close" once saved or discarded, "stay" when the learner stays.
 */
function useCloseGuard() {
  const mayLeave = useMayLeave();
  useEffect(() => {
    const host = window as { __quilloryMayClose?: () => boolean; __quilloryCloseAnswer?: () => string };
    let answer = "stay";
    const mayClose = () => {
      answer = "asking";
      if (!mayLeave(() => (answer = "close"), () => (answer = "stay"))) return false;
      answer = "stay";
      return true;
    };
    const closeAnswer = () => {
      const now = answer;
      if (now !== "asking") answer = "stay";
      return now;
    };
    host.__quilloryMayClose = mayClose;
    host.__quilloryCloseAnswer = closeAnswer;
    return () => {
      if (host.__quilloryMayClose === mayClose) delete host.__quilloryMayClose;
      if (host.__quilloryCloseAnswer === closeAnswer) delete host.__quilloryCloseAnswer;
    };
  }, [mayLeave]);
}

function LayoutInside() {
  const { pathname } = useLocation();
  const intl = useIntl();
  useOpenWord();
  useCloseGuard();
  useUndeliveredAnswers();
  return (
    <div className="flex min-h-screen flex-col bg-base-100">
      <nav className="flex items-center justify-between bg-base-300 py-2 pe-2 ps-4 shadow-sm">
        <img src="/quillory_logo_1024_square.png" alt="Quillory" className="h-8 rounded-btn" />
        <div className="flex items-center gap-1">
          <NavItem to="/" label={intl.formatMessage(m.words)} icon={<BookOpen size={18} />} active={isWordsPath(pathname)} />
          <NavItem to="/progress" label={intl.formatMessage(m.progress)} icon={<BarChart3 size={18} />} active={isProgressPath(pathname)} />
          <NavItem to="/settings" label={intl.formatMessage(m.settings)} icon={<Settings size={18} />} active={isSettingsPath(pathname)} />
          <Button type="button" shape="circle" styleType="ghost" size="sm" title={intl.formatMessage(m.aboutTitle)}
            aria-label={intl.formatMessage(m.aboutTitle)}
            onClick={() => void openAboutWindow()} icon={<Info size={20} />} />
        </div>
      </nav>
      <main className="mx-auto w-full max-w-5xl flex-1 p-4">
        <WordBookNotice />
        <HeldBookNotice />
        <TrayNotice />
        <NotificationNotice />
        <Outlet />
      </main>
    </div>
  );
}
