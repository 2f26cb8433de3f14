import { useEffect, useState } from "react";
import { invoke, systemColorScheme } from "../shell";
import type { Preferences, ThemeChoice } from "../pages/records";
import { useShellEvent } from "./hooks";

export const lightTheme = "quillory";
export const darkTheme = "quillory-dark";

/** The theme a choice comes to: "system" follows the desktop, or the browser when the desktop cannot say. */
export function themeFor(choice: ThemeChoice, systemDark: boolean | null): "light" | "dark" {
  if (choice !== "system") return choice;
  if (systemDark !== null) return systemDark ? "dark" : "light";
  return window.matchMedia?.("(prefers-color-scheme: dark)").matches ? "dark" : "light";
}

export function applyTheme(theme: "light" | "dark") {
  const root = document.documentElement;
  root.dataset.theme = theme === "dark" ? darkTheme : lightTheme;
  root.style.colorScheme = theme;
}

/**
 * Keeps the page in the theme the user chose, and with "System" in the desktop's own colour
 * scheme: both follow every change at once, in every window, without a reload.
 */
export function useAppearance(): "light" | "dark" {
  const [choice, setChoice] = useState<ThemeChoice>("system");
  const [systemDark, setSystemDark] = useState<boolean | null>(null);

  const readScheme = () =>
    systemColorScheme()
      .then((scheme) => setSystemDark(scheme === null ? null : scheme === "dark"))
      .catch(() => undefined);
  useEffect(() => {
    invoke<Preferences>("get_preferences")
      .then((preferences) => setChoice(preferences.theme))
      .catch((error) => console.error("Failed to load preferences:", error));
    void readScheme();
  }, []);
  useShellEvent<Preferences>("preferences-changed", (preferences) => setChoice(preferences.theme));
  useShellEvent("color-scheme-changed", () => void readScheme());

  const theme = themeFor(choice, systemDark);
  useEffect(() => applyTheme(theme), [theme]);
  return theme;
}

/** Nothing on screen: the page of whichever window holds it follows the chosen theme. */
export function FollowAppearance() {
  useAppearance();
  return null;
}
