import { useCallback, useEffect, useState } from "react";
import { useShellEvent } from "../app/hooks";
import { defineMessages, useIntl } from "../i18n";
import { invoke } from "../shell";

const m = defineMessages({
  relearning: { id: "progress.relearning", defaultMessage: "{count, plural, one {# word} other {# words}} to go over again today", description: "Words graded Again that come back later today" },
});

/** The words graded Again that come back later today; nothing while there are none. */
export function RelearningCount({ count }: { count: number | undefined }) {
  const intl = useIntl();
  if (!count) return null;
  return <p role="status">{intl.formatMessage(m.relearning, { count })}</p>;
}

/** The same, read from the program and again after every grade, here or on another computer. */
export function LiveRelearningCount() {
  const [count, setCount] = useState<number | undefined>(undefined);
  const read = useCallback(() => {
    invoke<number>("get_relearning_count").then(setCount).catch((error) => console.error("Failed to count relearning:", error));
  }, []);
  useEffect(read, [read]);
  useShellEvent("word-graded", read);
  useShellEvent("sync-changed", read);
  return <RelearningCount count={typeof count === "number" ? count : undefined} />;
}
