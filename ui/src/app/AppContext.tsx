import { createContext, useCallback, useContext, useEffect, useMemo, useState, type ReactNode } from "react";
import { defineMessage, t } from "../i18n";
import { invoke, listen } from "../shell";

const loginFailed = defineMessage({ id: "login.failed", defaultMessage: "Login failed", description: "Toast when signing in failed and the program said no more" });

export interface UserData {
  id: string;
  email: string;
  role: string;
  isEmailVerified: boolean;
}

export type LoginResult = { success: true; user: UserData } | { success: false; message: string };

export interface AppContextValue {
  userData: UserData | null;
  isUserLoggedIn: boolean;
  login: (email: string, password: string) => Promise<LoginResult>;
  logout: () => Promise<void>;
}

const AppContext = createContext<AppContextValue | null>(null);

/** Signs in; the result carries the core's error text, or "Login failed" when it sent none. */
export async function signIn(email: string, password: string): Promise<LoginResult> {
  try {
    const user = await invoke<UserData>("login", { email, password });
    return { success: true, user };
  } catch (error) {
    return { success: false, message: typeof error === "string" ? error : t(loginFailed) };
  }
}

/** Signs out; a failure is only logged, the page is signed out either way. */
export async function signOut(): Promise<void> {
  try {
    await invoke("logout");
  } catch (error) {
    console.error("Logout error:", error);
  }
}

export function AppProvider({ children }: { children: ReactNode }) {
  const [userData, setUserData] = useState<UserData | null>(null);

  useEffect(() => {
    let gone = false;
    const load = () =>
      invoke<UserData | null>("get_user_data")
        .then((user) => {
          if (!gone) setUserData(user ?? null);
        })
        .catch((error) => console.error("Failed to load user data:", error));
    load();
    const unlisten = listen("auth-state-changed", load);
    return () => {
      gone = true;
      unlisten.then((stop) => stop()).catch(() => undefined);
    };
  }, []);

  const login = useCallback(async (email: string, password: string) => {
    const result = await signIn(email, password);
    if (result.success) setUserData(result.user);
    return result;
  }, []);

  const logout = useCallback(async () => {
    await signOut();
    setUserData(null);
  }, []);

  const value = useMemo(() => ({ userData, isUserLoggedIn: userData !== null, login, logout }), [userData, login, logout]);
  return <AppContext.Provider value={value}>{children}</AppContext.Provider>;
}

export function useAppContext(): AppContextValue {
  const value = useContext(AppContext);
  if (!value) throw new Error("useAppContext outside AppProvider");
  return value;
}
