import { useEffect, useState } from "react";
import { defineMessages, useIntl } from "../i18n";
import { invoke } from "../shell";
import type { Progress, Settings, Topic } from "../pages/records";

const m = defineMessages({
  noTopic: { id: "reminderNotice.noTopic", defaultMessage: "Reminders are on, but no topic is switched on: switch one on in Topics", description: "Notice on the main page and Settings when reminders are on and every topic is off" },
  empty: { id: "reminderNotice.empty", defaultMessage: "Reminders are on, but the topics switched on have no words: add a word to one of them", description: "Notice on the main page and Settings when the topics switched on hold no word" },
  allKnown: { id: "reminderNotice.allKnown", defaultMessage: "Reminders are on, but every word of the topics switched on is marked as known: switch on another topic or add words", description: "Notice on the main page and Settings when every word of the topics switched on is known, so none is shown" },
});

export type SilentReason = keyof typeof m;

/** Why reminders that are on would show nothing: no topic on, nothing in them, or all of it known. */
export function silentReason(settings: Settings, topics: Topic[], progress: Progress): SilentReason | null {
  if (!settings.is_active) return null;
  const active = new Set(topics.filter((topic) => topic.is_active).map((topic) => topic.id));
  if (active.size === 0) return "noTopic";
  const counted = progress.topics.filter((topic) => active.has(topic.id));
  const words = counted.reduce((sum, topic) => sum + topic.words, 0);
  if (words === 0) return "empty";
  if (counted.every((topic) => topic.known >= topic.words)) return "allKnown";
  return null;
}

/**
 * Says why no reminder comes while reminders are on; asked again whenever `asked` changes (the
 * topics switched, the settings saved).
 */
export function ReminderNotice({ asked }: { asked: unknown }) {
  const intl = useIntl();
  const [reason, setReason] = useState<SilentReason | null>(null);
  useEffect(() => {
    let current = true;
    Promise.all([invoke<Settings>("get_settings"), invoke<Topic[]>("get_topics"), invoke<Progress>("get_progress")])
      .then(([settings, topics, progress]) => current && setReason(silentReason(settings, topics, progress)))
      .catch((error) => console.error("Failed to learn whether reminders can come:", error));
    return () => {
      current = false;
    };
  }, [asked]);
  if (reason === null) return null;
  return (
    <div role="status" className="alert alert-warning text-sm">
      <p>{intl.formatMessage(m[reason])}</p>
    </div>
  );
}
