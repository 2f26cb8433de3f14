import { BookOpen, Info, Settings } from "lucide-react";
import { Link, Outlet, useLocation } from "react-router-dom";
import { Button } from "../components";
import { createWindow, focusWindow, windowExists } from "../shell";

/** Focuses the About window when it is open, else opens it. */
export async function openAboutWindow() {
  try {
    if (await windowExists("about")) {
      await focusWindow("about");
      return;
    }
    await createWindow("about", { url: "/about.html", title: "About Quillory", width: 360, height: 260, resizable: false, center: true });
  } catch {
    // Nothing to show: the window simply does not open.
  }
}

export const isWordsPath = (path: string) => path === "/";
export const isSettingsPath = (path: string) => path === "/settings" || path.startsWith("/settings/");

function NavItem({ to, label, icon, active }: { to: string; label: string; icon: JSX.Element; active: boolean }) {
  return (
    <Link to={to} className={`btn btn-ghost btn-sm h-9 min-h-0 gap-2 normal-case ${active ? "bg-neutral text-neutral-content hover:bg-neutral" : ""}`}
      aria-current={active ? "page" : undefined}>
      {icon}
      {label}
    </Link>
  );
}

export function Layout() {
  const { pathname } = useLocation();
  return (
    <div className="flex min-h-screen flex-col bg-base-100">
      <nav className="flex items-center justify-between bg-base-300 py-2 pl-4 pr-2 shadow-sm">
        <img src="/quillory_logo_1024_square.png" alt="Quillory" className="h-8 rounded-btn" />
        <div className="flex items-center gap-1">
          <NavItem to="/" label="Words" icon={<BookOpen size={18} />} active={isWordsPath(pathname)} />
          <NavItem to="/settings" label="Settings" icon={<Settings size={18} />} active={isSettingsPath(pathname)} />
          <Button type="button" shape="circle" styleType="ghost" size="sm" title="About Quillory" aria-label="About Quillory"
            onClick={() => void openAboutWindow()} icon={<Info size={20} />} />
        </div>
      </nav>
      <main className="mx-auto w-full max-w-5xl flex-1 p-4">
        <Outlet />
      </main>
    </div>
  );
}
