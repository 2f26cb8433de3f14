import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { toast, ToastContainer } from "react-toastify";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

const shell = vi.hoisted(() => ({
  invoke: vi.fn(),
  listen: vi.fn(),
  openUrl: vi.fn(),
  windowExists: vi.fn(),
  focusWindow: vi.fn(),
  createWindow: vi.fn(),
  closeCurrentWindow: vi.fn(),
  bookHeldText: "Another program is using the word book; nothing was changed. Try again in a moment.",
}));
vi.mock("../shell", () => shell);

import { AppProvider, signIn, useAppContext } from "./AppContext";
import { isSettingsPath, isWordsPath, openAboutWindow } from "./Layout";
import { showUpdateNotice, updateToastId } from "./UpdateNotice";
import { links } from "./links";
import { useUndeliveredAnswers } from "./UndeliveredAnswers";
import { pageReload, WordBookNotice } from "./WordBookNotice";

const ada = { id: "7", email: "ada@example.com", role: "user", isEmailVerified: true };

beforeEach(() => {
  vi.resetAllMocks();
  shell.listen.mockResolvedValue(() => undefined);
});
afterEach(cleanup);

describe("signing in", () => {
  it.each([
    ["an answer", () => Promise.resolve(ada), { success: true, user: ada }],
    ["the core's text", () => Promise.reject("SERVER_ERROR_401: Wrong password"), { success: false, message: "SERVER_ERROR_401: Wrong password" }],
    ["no text", () => Promise.reject({ code: 1 }), { success: false, message: "Login failed" }],
  ])("with %s", async (_, answer, expected) => {
    shell.invoke.mockImplementation(answer);
    expect(await signIn("ada@example.com", " pw ")).toEqual(expected);
    expect(shell.invoke).toHaveBeenCalledWith("login", { email: "ada@example.com", password: " pw " });
  });
});

function Probe() {
  const { userData, isUserLoggedIn, logout } = useAppContext();
  return (
    <button type="button" onClick={() => void logout()}>
      {isUserLoggedIn ? userData?.email : "signed out"}
    </button>
  );
}

describe("AppProvider", () => {
  it("loads the user, reloads on auth-state-changed, and signs out even when logout fails", async () => {
    const errors = vi.spyOn(console, "error").mockImplementation(() => undefined);
    let changed = () => undefined as unknown;
    shell.listen.mockImplementation((_event: string, handler: () => void) => {
      changed = handler;
      return Promise.resolve(() => undefined);
    });
    shell.invoke.mockImplementation((name: string) => {
      if (name === "get_user_data") return Promise.resolve(null);
      return Promise.reject("poisoned lock: another task failed inside");
    });
    render(<AppProvider><Probe /></AppProvider>);
    await screen.findByText("signed out");
    expect(shell.listen).toHaveBeenCalledWith("auth-state-changed", expect.any(Function));

    shell.invoke.mockImplementation((name: string) =>
      name === "get_user_data" ? Promise.resolve(ada) : Promise.reject("poisoned lock: another task failed inside"));
    await act(async () => void changed());
    await screen.findByText("ada@example.com");

    fireEvent.click(screen.getByRole("button"));
    await screen.findByText("signed out");
    expect(errors).toHaveBeenCalledWith("Logout error:", "poisoned lock: another task failed inside");
  });

  it("keeps the previous state and logs when loading the user fails", async () => {
    const errors = vi.spyOn(console, "error").mockImplementation(() => undefined);
    shell.invoke.mockRejectedValue("boom");
    render(<AppProvider><Probe /></AppProvider>);
    await waitFor(() => expect(errors).toHaveBeenCalledWith("Failed to load user data:", "boom"));
    expect(screen.getByText("signed out")).toBeDefined();
  });
});

describe("the update notice", () => {
  it("is on screen once however often it is asked for, and again after it was closed", async () => {
    shell.openUrl.mockResolvedValue(undefined);
    render(<ToastContainer />);
    act(() => {
      showUpdateNotice();
      showUpdateNotice();
    });
    await waitFor(() => expect(screen.getAllByText("Update Available!")).toHaveLength(1));
    fireEvent.click(screen.getByRole("button", { name: "Update now" }));
    expect(shell.openUrl).toHaveBeenCalledWith(links.download);
    // jsdom plays no animations: end the closing one by hand.
    await waitFor(() => {
      const leaving = document.querySelector(".Toastify__toast");
      if (leaving) fireEvent.animationEnd(leaving);
      expect(screen.queryByText("Update Available!")).toBeNull();
    });
    act(() => showUpdateNotice());
    await waitFor(() => expect(screen.getAllByText("Update Available!")).toHaveLength(1));
    expect(updateToastId).toBe("update-available");
  });
});

describe("navigation", () => {
  it.each([
    ["/", true, false],
    ["/settings", false, true],
    ["/settings/more", false, true],
    ["/settingsx", false, false],
    ["/wordbook/3", false, false],
    ["/login", false, false],
  ])("%s highlights Words %s and Settings %s", (path, words, settings) => {
    expect(isWordsPath(path)).toBe(words);
    expect(isSettingsPath(path)).toBe(settings);
  });

  it("focuses an open About window instead of opening a second", async () => {
    shell.windowExists.mockResolvedValue(true);
    shell.focusWindow.mockResolvedValue(undefined);
    await openAboutWindow();
    expect(shell.focusWindow).toHaveBeenCalledWith("about");
    expect(shell.createWindow).not.toHaveBeenCalled();

    shell.windowExists.mockResolvedValue(false);
    shell.createWindow.mockResolvedValue(undefined);
    await openAboutWindow();
    expect(shell.createWindow).toHaveBeenCalledWith("about", {
      url: "/about.html", title: "About Quillory", width: 360, height: 260, resizable: false, center: true,
    });
  });
});

describe("the word book notice", () => {
  const backups = [
    { file: "quillory-2025-03-14.db", date: "2025-03-14", reason: "daily", bytes: 8192 },
    { file: "quillory-2025-03-13.db", date: "2025-03-13", reason: "daily", bytes: 8192 },
  ];
  const damaged = "The word book is damaged: Page 106: btreeInitPage() returns error code 11; nothing was changed";

  const full = "cannot back up the word book: the disk that holds /home/ada/backups is full. Free some space on the disk that holds /home/ada/backups, then try again.";
  it.each([
    ["a sound book shows nothing", { state: "sound", message: null, backups, backupProblem: null }, [], null],
    ["a damaged one its words and a way back", { state: "damaged", message: damaged, backups, backupProblem: null },
      ["Restore the backup of 2025-03-14", "Restore the backup of 2025-03-13"], damaged],
    ["a read-only one what to change", { state: "read-only", message: "The word book is read-only: x", backups: [], backupProblem: null }, [],
      "Make the file and its folder writable, then start Quillory again."],
    ["one on a full disk to free some space", { state: "full", message: "The word book could not be copied before its update (x)", backups: [], backupProblem: null }, [],
      "Free some space on the disk that holds the word book, then start Quillory again."],
    ["a backup that failed since when and why", { state: "sound", message: null, backups,
      backupProblem: { since: "2025-03-14", cause: "disk-full", message: full } }, [],
      "No backup could be made since 2025-03-14: the disk is full"],
    ["a backup folder that is a file", { state: "sound", message: null, backups: [],
      backupProblem: { since: null, cause: "not-a-folder", message: "x" } }, [],
      "No backup could be made yet: the backup folder is a file, not a folder"],
    ["any other failure in the program's words", { state: "sound", message: null, backups,
      backupProblem: { since: "2025-03-14", cause: "other", message: "cannot back up the word book: disk I/O error" } }, [],
      "No backup could be made since 2025-03-14: cannot back up the word book: disk I/O error"],
  ])("%s", async (_, book, buttons, text) => {
    shell.invoke.mockResolvedValue(book);
    render(<WordBookNotice />);
    await waitFor(() => expect(shell.invoke).toHaveBeenCalledWith("get_word_book_state"));
    if (text === null) {
      await act(async () => undefined);
      expect(screen.queryByRole("alert")).toBeNull();
      return;
    }
    await screen.findByText(text);
    expect(screen.queryAllByRole("button").map((b) => b.textContent)).toEqual(buttons);
  });

  it("says why a restore was refused", async () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    const why = "The backup of 2025-03-13 is damaged too: database disk image is malformed. Choose an earlier backup; the word book stays as it was.";
    shell.invoke.mockImplementation((name: string) =>
      name === "get_word_book_state"
        ? Promise.resolve({ state: "damaged", message: damaged, backups, backupProblem: null })
        : Promise.reject(why));
    toast.dismiss();
    render(<><ToastContainer /><WordBookNotice /></>);
    fireEvent.click(await screen.findByText("Restore the backup of 2025-03-13"));
    await screen.findByText(`The backup was not restored: ${why}`);
  });

  it("restores the backup chosen and reloads the pages", async () => {
    const reload = vi.spyOn(pageReload, "run").mockImplementation(() => undefined);
    shell.invoke.mockImplementation((name: string) =>
      Promise.resolve(name === "get_word_book_state" ? { state: "damaged", message: damaged, backups, backupProblem: null } : null));
    render(<WordBookNotice />);
    fireEvent.click(await screen.findByText("Restore the backup of 2025-03-13"));
    await waitFor(() => expect(reload).toHaveBeenCalled());
    expect(shell.invoke).toHaveBeenCalledWith("restore_backup", { file: "quillory-2025-03-13.db" });
  });
});

describe("answers the window never saw", () => {
  function Taker() {
    useUndeliveredAnswers();
    return null;
  }

  it("are told once each as the page starts and when more are kept, reads and unknown ones left out", async () => {
    const errors = vi.spyOn(console, "error").mockImplementation(() => undefined);
    let kept = (_event: { event: string; payload: null }) => undefined as unknown;
    shell.listen.mockImplementation((event: string, handler: typeof kept) => {
      if (event === "undelivered-answers") kept = handler;
      return Promise.resolve(() => undefined);
    });
    const batches = [
      [
        { command: "add_word", ok: true, error: null },
        { command: "update_settings", ok: false, error: "database is locked" },
        { command: "login", ok: false, error: null },
        { command: "get_words", ok: true, error: null },
        { command: "export_words", ok: true, error: null },
      ],
      [{ command: "grade_word", ok: false, error: "no word with id 9" }],
    ];
    shell.invoke.mockImplementation(() => Promise.resolve(batches.shift() ?? []));
    // Toasts of earlier tests wait for a container too.
    toast.dismiss();
    render(<><ToastContainer /><Taker /></>);
    const told = () => [...document.querySelectorAll(".Toastify__toast")].map((shown) => shown.textContent);
    const first = [
      "Your last change was saved: the word was added",
      "Your last change failed (saving the settings): database is locked",
      "Your last change failed (signing in)",
      "Your last export was not saved to a file: export the words again",
    ];
    await waitFor(() => expect(told()).toEqual(first));

    await act(async () => void kept({ event: "undelivered-answers", payload: null }));
    await waitFor(() => expect(told()).toEqual([...first, "Your last change failed (grading a word): no word with id 9"]));
    expect(shell.invoke.mock.calls).toEqual([["take_undelivered_answers"], ["take_undelivered_answers"]]);
    expect(errors).toHaveBeenCalledWith("Your last change failed (saving the settings):", "database is locked");
  });
});
