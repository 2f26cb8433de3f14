import { createContext, useCallback, useContext, useEffect, useRef, type ReactNode } from "react";

/**
 * Asked before the page is left; true when it holds the way out and calls `leave` itself later,
 * or `stay` when the learner chose to stay.
 */
export type Guard = (leave: () => void, stay: () => void) => boolean;

interface LeaveGuardValue {
  guard: { current: Guard | null };
}

const LeaveGuardContext = createContext<LeaveGuardValue | null>(null);

/** Holds the guard of the page shown, which the navigation asks before it leaves the page. */
export function LeaveGuardProvider({ children }: { children: ReactNode }) {
  const guard = useRef<Guard | null>(null);
  return <LeaveGuardContext.Provider value={{ guard }}>{children}</LeaveGuardContext.Provider>;
}

/** The page's guard, for as long as the page is shown. */
export function useLeaveGuard(guard: Guard) {
  const value = useContext(LeaveGuardContext);
  const latest = useRef(guard);
  latest.current = guard;
  useEffect(() => {
    if (!value) return undefined;
    const ask: Guard = (leave, stay) => latest.current(leave, stay);
    value.guard.current = ask;
    return () => {
      if (value.guard.current === ask) value.guard.current = null;
    };
  }, [value]);
}

/** Whether leaving may go on now: false when the page's guard took the way out over. */
export function useMayLeave() {
  const value = useContext(LeaveGuardContext);
  return useCallback((leave: () => void, stay: () => void = () => {}) => !(value?.guard.current?.(leave, stay) ?? false),
    [value]);
}
