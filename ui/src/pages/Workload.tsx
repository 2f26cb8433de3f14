import { useEffect, useState } from "react";
import { useSettled } from "../app/hooks";
import { defineMessages, useIntl } from "../i18n";
import { formatPercent } from "../i18n/formats";
import { invoke } from "../shell";

const m = defineMessages({
  summary: { id: "settings.workload", defaultMessage: "At {percent}: about {reviews, number, ::.#} reviews a day over the next year, and {words, number, ::.} words remembered at its end.", description: "What the retention chosen costs; percent is e.g. 90 %" },
  chart: { id: "settings.workloadChart", defaultMessage: "Reviews a day at each retention", description: "Accessible name and caption of the chart of workloads" },
  bar: { id: "settings.workloadBar", defaultMessage: "{percent}: {reviews, number, ::.#} reviews a day, {words, number, ::.} words remembered", description: "Tooltip of one bar of the workload chart" },
});

interface Workload {
  retention: number;
  reviewsPerDay: number;
  remembered: number;
}

const height = 48;
const barWidth = 22;
const gap = 8;

/** What a desired retention costs, from the learner's own words: worked out once the slider rests. */
export function WorkloadChart({ retention }: { retention: number | undefined }) {
  const intl = useIntl();
  const say = intl.formatMessage;
  const settled = useSettled(retention, 300);
  const [costs, setCosts] = useState<{ for: number; of: Workload[] } | null>(null);

  useEffect(() => {
    if (settled === undefined) return;
    let current = true;
    invoke<Workload[]>("simulate_workload", { retention: settled })
      .then((of) => current && setCosts({ for: settled, of: Array.isArray(of) ? of : [] }))
      .catch((error) => console.error("Failed to work out the workload:", error));
    return () => {
      current = false;
    };
  }, [settled]);

  if (!costs || costs.of.length === 0) return null;
  const chosen = costs.of.find((c) => Math.abs(c.retention - costs.for) < 1e-9);
  const most = Math.max(1e-9, ...costs.of.map((c) => c.reviewsPerDay));
  const width = costs.of.length * (barWidth + gap);
  return (
    <figure className="flex flex-col gap-1" data-testid="workload">
      {chosen && chosen.remembered + chosen.reviewsPerDay > 0 && (
        <p className="text-xs">
          {say(m.summary, { percent: formatPercent(intl, chosen.retention), reviews: chosen.reviewsPerDay, words: chosen.remembered })}
        </p>
      )}
      <svg viewBox={`0 0 ${width} ${height + 14}`} className="h-16 w-48" role="img" direction="ltr" aria-label={say(m.chart)}>
        {costs.of.map((c, i) => {
          const barHeight = Math.max(2, (c.reviewsPerDay / most) * height);
          const percent = formatPercent(intl, c.retention);
          return (
            <g key={c.retention}>
              <title>{say(m.bar, { percent, reviews: c.reviewsPerDay, words: c.remembered })}</title>
              <rect x={i * (barWidth + gap)} y={height - barHeight} width={barWidth} height={barHeight} rx={2}
                className={c === chosen ? "fill-neutral" : "fill-accent"} />
              <text x={i * (barWidth + gap) + barWidth / 2} y={height + 11} textAnchor="middle" className="fill-current text-[8px]">
                {`\u2066${percent}\u2069`}
              </text>
            </g>
          );
        })}
      </svg>
      <figcaption className="sr-only">{say(m.chart)}</figcaption>
    </figure>
  );
}
