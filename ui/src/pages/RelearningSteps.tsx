import { useState, type FormEvent } from "react";
import { defineMessages, useIntl } from "../i18n";

const m = defineMessages({
  label: { id: "settings.relearning", defaultMessage: "Relearning steps, in minutes", description: "Label of the field of relearning steps" },
  text: { id: "settings.relearningText", defaultMessage: "A word graded Again comes back after each step, the same day: \"1, 10\" brings it back a minute later and again ten minutes after that. Empty: not before its day.", description: "Below the relearning steps; 1, 10 are minutes as the learner writes them" },
  invalid: { id: "settings.relearningInvalid", defaultMessage: "Write whole minutes from 1 to 1440, separated by commas, at most 10 of them.", description: "The relearning steps cannot be read" },
});

const most = 10;

/** "1, 10" or "1 min 10 min" as minutes; null when it cannot be read. */
export function parseSteps(text: string): number[] | null {
  const parts = text.split(/[,;\s]+/).filter((part) => part !== "" && !/^min(utes?)?\.?$/i.test(part));
  const steps = parts.map((part) => Number(part.replace(/min(utes?)?\.?$/i, "")));
  if (steps.length > most || steps.some((step) => !Number.isInteger(step) || step < 1 || step > 1440)) return null;
  return steps;
}

/** The minutes after an Again at which the word comes back the same day, saved when left or submitted. */
export function RelearningSteps({ steps, disabled, onChange }: { steps: number[] | undefined; disabled: boolean;
  onChange: (steps: number[]) => Promise<void> }) {
  const intl = useIntl();
  const say = intl.formatMessage;
  // Digits as typed: the field is read back as numbers.
  const written = (steps ?? [10]).join(", ");
  // What the learner is typing; the stored steps as soon as they are saved or change elsewhere.
  const [draft, setDraft] = useState<{ from: string; text: string } | null>(null);
  const text = draft !== null && draft.from === written ? draft.text : written;
  const [invalid, setInvalid] = useState(false);

  const save = async (event?: FormEvent) => {
    event?.preventDefault();
    const parsed = parseSteps(text);
    setInvalid(parsed === null);
    if (parsed === null || text === written) return;
    await onChange(parsed);
    setDraft(null);
  };

  return (
    <form className="flex flex-col gap-1" onSubmit={(event) => void save(event)}>
      <label htmlFor="relearning-steps" className="text-sm font-bold">{say(m.label)}</label>
      <input id="relearning-steps" className="input input-bordered input-sm w-48" inputMode="numeric" value={text}
        disabled={disabled} aria-invalid={invalid} aria-describedby="relearning-steps-text"
        onChange={(event) => setDraft({ from: written, text: event.target.value })} onBlur={() => void save()} />
      {invalid && <p role="alert" className="text-xs text-error">{say(m.invalid)}</p>}
      <p id="relearning-steps-text" className="text-xs">{say(m.text)}</p>
    </form>
  );
}
