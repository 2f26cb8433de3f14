import { useEffect, useRef, useState } from "react";
import { listen, type Json } from "../shell";

/** Runs the latest `handler` with the payload of every event of that name while the component is on screen. */
export function useShellEvent<T = Json>(name: string, handler: (payload: T) => void) {
  const latest = useRef(handler);
  latest.current = handler;
  useEffect(() => {
    const stop = listen<T>(name, ({ payload }) => latest.current(payload));
    return () => void stop.then((unlisten) => unlisten()).catch(() => undefined);
  }, [name]);
}

/** `value` once it has stayed the same for `delayMs`: typing settles before anything is asked. */
export function useSettled<T>(value: T, delayMs: number): T {
  const [settled, setSettled] = useState(value);
  useEffect(() => {
    const wait = setTimeout(() => setSettled(value), delayMs);
    return () => clearTimeout(wait);
  }, [value, delayMs]);
  return settled;
}
