import { useCallback, useEffect, useState } from "react";
import { useShellEvent } from "../app/hooks";
import { Button } from "../components";
import { defineMessages, useIntl } from "../i18n";
import { formatDay, formatPercent } from "../i18n/formats";
import { invoke } from "../shell";
import type { MemoryModel, MemoryModelFit } from "./records";

const m = defineMessages({
  title: { id: "model.title", defaultMessage: "Your memory model", description: "Heading of the memory model's card on the progress page" },
  defaultModel: { id: "model.default", defaultMessage: "Reminders are scheduled by the model's default weights, fitted on other learners' reviews.", description: "The memory model in use is the default one" },
  fittedModel: { id: "model.fitted", defaultMessage: "Reminders are scheduled by a model fitted to your {count, plural, one {# grade} other {# grades}} on {day}.", description: "The memory model in use was fitted to the learner's grades; day is a date" },
  needMore: { id: "model.needMore", defaultMessage: "A model of your own is fitted from {grades, number} grades on {words, number} words: {moreGrades, plural, one {# more grade} other {# more grades}} and {moreWords, plural, one {# more word} other {# more words}} to go.", description: "Why the model cannot be fitted yet" },
  fit: { id: "model.fit", defaultMessage: "Fit the model to my grades", description: "Button: fits the memory model to the learner's grades" },
  fitting: { id: "model.fitting", defaultMessage: "Fitting the model to your grades...", description: "While the model is fitted" },
  fittingName: { id: "model.fittingName", defaultMessage: "Fitting progress", description: "Accessible name of the fit's progress bar" },
  cancel: { id: "model.cancel", defaultMessage: "Cancel", description: "Button: stops the fit" },
  better: { id: "model.better", defaultMessage: "Your model predicts your recall {share} better than the one in use: {current, number, ::.000} → {fitted, number, ::.000} log loss, on words it was not fitted to.", description: "The fit's result when it predicts better; share is a percentage" },
  notBetter: { id: "model.notBetter", defaultMessage: "A model fitted to your grades predicts your recall no better than the one in use ({current, number, ::.000} → {fitted, number, ::.000} log loss), so nothing changes.", description: "The fit's result when it predicts no better" },
  adopt: { id: "model.adopt", defaultMessage: "Use my model", description: "Button: schedules by the fitted model from now on" },
  goBack: { id: "model.goBack", defaultMessage: "Go back to the default model", description: "Button: schedules by the default model again" },
});

const minimumGrades = 400;
const minimumWords = 100;

/** The memory model in use, and fitting one to the learner's own grades, shown before it is taken. */
export function MemoryModelCard() {
  const intl = useIntl();
  const say = intl.formatMessage;
  const [model, setModel] = useState<MemoryModel | null>(null);
  const [fitting, setFitting] = useState(false);
  const [progress, setProgress] = useState<{ done: number; total: number } | null>(null);
  const [fit, setFit] = useState<MemoryModelFit | null>(null);
  const [refusal, setRefusal] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);

  const read = useCallback(() => {
    invoke<MemoryModel | null>("get_memory_model").then(setModel).catch((error) => setRefusal(String(error)));
  }, []);
  useEffect(read, [read]);

  useShellEvent<{ done: number; total: number }>("memory-model-progress", (payload) => {
    if (fitting) setProgress(payload);
  });

  if (!model) return null;

  const run = async () => {
    setFitting(true);
    setProgress(null);
    setFit(null);
    setRefusal(null);
    try {
      setFit(await invoke<MemoryModelFit>("optimize_memory_model"));
    } catch (error) {
      // A fit the learner stopped needs no word of its own.
      if (String(error) !== "The fit was cancelled") setRefusal(String(error));
    } finally {
      setFitting(false);
    }
  };
  const choose = async (weights: number[] | null) => {
    setSaving(true);
    setRefusal(null);
    try {
      setModel(await invoke<MemoryModel>("set_memory_model", { weights }));
      setFit(null);
    } catch (error) {
      setRefusal(String(error));
    } finally {
      setSaving(false);
    }
  };

  const enough = model.grades >= minimumGrades && model.words >= minimumWords;
  const better = fit !== null && fit.fitted.logLoss < fit.current.logLoss;
  return (
    <section className="card bg-base-200 shadow-sm" aria-labelledby="memory-model-title">
      <div className="card-body gap-3 p-6">
        <h2 id="memory-model-title" className="card-title">{say(m.title)}</h2>
        <p>
          {model.source === "fitted" && model.fittedAt
            ? say(m.fittedModel, { count: model.reviews, day: formatDay(intl, model.fittedAt.slice(0, 10)) })
            : say(m.defaultModel)}
        </p>
        {!enough && (
          <p>
            {say(m.needMore, {
              grades: minimumGrades, words: minimumWords,
              moreGrades: Math.max(0, minimumGrades - model.grades), moreWords: Math.max(0, minimumWords - model.words),
            })}
          </p>
        )}
        {fitting && (
          <div className="flex items-center gap-3" role="status">
            <span>{say(m.fitting)}</span>
            <progress className="progress progress-primary w-40" aria-label={say(m.fittingName)}
              value={progress?.done ?? 0} max={progress?.total ?? 1} />
            <Button onClick={() => void invoke("cancel_memory_model")}>{say(m.cancel)}</Button>
          </div>
        )}
        {fit && (
          <p role="status" data-testid="model-comparison">
            {say(better ? m.better : m.notBetter, {
              share: formatPercent(intl, (fit.current.logLoss - fit.fitted.logLoss) / fit.current.logLoss),
              current: fit.current.logLoss, fitted: fit.fitted.logLoss,
            })}
          </p>
        )}
        {refusal && <p role="alert" className="alert alert-error">{refusal}</p>}
        <div className="flex flex-wrap gap-2">
          {!fitting && enough && <Button onClick={() => void run()}>{say(m.fit)}</Button>}
          {fit && better && (
            <Button variant="primary" isLoading={saving} onClick={() => void choose(fit.weights)}>{say(m.adopt)}</Button>
          )}
          {model.source === "fitted" && (
            <Button isLoading={saving} onClick={() => void choose(null)}>{say(m.goBack)}</Button>
          )}
        </div>
      </div>
    </section>
  );
}
