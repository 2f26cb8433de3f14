import { useEffect, useState, type ReactNode } from "react";
import type { MessageDescriptor } from "react-intl";
import { Link } from "react-router-dom";
import { defineMessages, useIntl } from "../i18n";
import { formatCount, formatDay, formatPercent, formatShortDay } from "../i18n/formats";
import { invoke } from "../shell";
import { MemoryModelCard } from "./MemoryModel";
import { RelearningCount } from "./RelearningCount";
import type { Progress } from "./records";

const m = defineMessages({
  reminderBar: { id: "progress.reminderBar", defaultMessage: "{day}: {count, plural, one {# reminder} other {# reminders}}", description: "Tooltip of one day's bar: the reminders shown that day" },
  wordBar: { id: "progress.wordBar", defaultMessage: "{day}: {count, plural, one {# word} other {# words}}", description: "Tooltip of one day's bar: the words falling due that day" },
  daysCaption: { id: "progress.daysCaption", defaultMessage: "Reminders a day, the last 30 days", description: "Caption of the chart of reminders" },
  daysLabel: { id: "progress.daysLabel", defaultMessage: "Reminders a day over the last 30 days: {total, plural, one {# reminder} other {# reminders}} in all, at most {most} on one day", description: "Accessible description of the chart of reminders" },
  today: { id: "progress.today", defaultMessage: "Today", description: "Chart end: today" },
  forecastCaption: { id: "progress.forecastCaption", defaultMessage: "Words falling due, the next 14 days", description: "Caption of the chart of words falling due" },
  forecastLabel: { id: "progress.forecastLabel", defaultMessage: "Words falling due over the next 14 days: {total, plural, one {# word} other {# words}} in all, at most {most} on one day", description: "Accessible description of the chart of words falling due" },
  failed: { id: "progress.failed", defaultMessage: "Progress could not be read.", description: "The progress page when its figures could not be read" },
  loading: { id: "common.loading", defaultMessage: "Loading...", description: "Shown while a page's data is on its way" },
  title: { id: "progress.title", defaultMessage: "Progress", description: "The progress page's heading" },
  empty: { id: "progress.empty", defaultMessage: "Nothing to count yet", description: "The progress page of an empty word book: heading" },
  emptyText: { id: "progress.emptyText", defaultMessage: "Add a few words on the <link>Words page</link>, switch their topic on, and the reminders you see will show up here day by day.", description: "The progress page of an empty word book: what to do" },
  remindersToday: { id: "progress.remindersToday", defaultMessage: "Reminders today", description: "Figure: reminders shown today" },
  streak: { id: "progress.streak", defaultMessage: "Streak", description: "Figure: days in a row with reminders" },
  streakDays: { id: "progress.streakDays", defaultMessage: "{count, plural, one {# day} other {# days}}", description: "The streak's value" },
  dueToday: { id: "progress.dueToday", defaultMessage: "Due today", description: "Figure: graded words due today or earlier" },
  gradedToday: { id: "progress.gradedToday", defaultMessage: "Graded today", description: "Figure: words graded today" },
  recall: { id: "progress.recall", defaultMessage: "Average recall", description: "Figure: mean chance of recall of the graded words" },
  noRecall: { id: "progress.noRecall", defaultMessage: "None yet", description: "Average recall before any grade" },
  topics: { id: "progress.topics", defaultMessage: "Topics", description: "Heading of the table of topics" },
  topic: { id: "progress.topic", defaultMessage: "Topic", description: "Column: the topic" },
  words: { id: "progress.words", defaultMessage: "Words", description: "Column: words in the topic" },
  shown: { id: "progress.shown", defaultMessage: "Shown at least once", description: "Column: words of the topic shown in a reminder at least once" },
  known: { id: "progress.known", defaultMessage: "Known", description: "Column: words marked known" },
  due: { id: "progress.due", defaultMessage: "Due", description: "Column: graded words due for review" },
});

const chartHeight = 120;
const barWidth = 14;
const barGap = 4;


interface BarChartProps {
  bars: { day: string; count: number }[];
  /** The bar drawn in the darker colour: today's. */
  current: number;
  /** What the chart shows, for assistive technology and as its caption. */
  label: MessageDescriptor;
  caption: MessageDescriptor;
  /** The dates under the chart's ends; null for today. */
  ends: [string | null, string | null];
  /** One bar's tooltip. */
  bar: MessageDescriptor;
}

/** A count a day as bars; the numbers are in the bars' titles and the label. Time runs left to right in every language. */
function BarChart({ bars, current, label, caption, ends, bar }: BarChartProps) {
  const intl = useIntl();
  const end = (day: string | null) => (day === null ? intl.formatMessage(m.today) : formatShortDay(intl, day));
  const most = Math.max(0, ...bars.map((d) => d.count));
  // The tallest bar fills the chart; with nothing counted, no bar has height.
  const scale = Math.max(1, most);
  const width = bars.length * (barWidth + barGap);
  const total = bars.reduce((sum, d) => sum + d.count, 0);
  return (
    <figure className="flex flex-col gap-2">
      <svg viewBox={`0 0 ${width} ${chartHeight + 16}`} className="h-40 w-full" role="img" direction="ltr"
        aria-label={intl.formatMessage(label, { total, most: formatCount(intl, most) })}>
        <line x1={0} x2={width} y1={chartHeight} y2={chartHeight} className="stroke-current opacity-30" strokeWidth={1} />
        {bars.map((d, i) => {
          const height = d.count === 0 ? 0 : Math.max(3, (d.count / scale) * (chartHeight - 8));
          return (
            <g key={d.day} data-day={d.day} data-count={d.count}>
              <title>{intl.formatMessage(bar, { day: formatDay(intl, d.day), count: d.count })}</title>
              <rect x={i * (barWidth + barGap)} y={chartHeight - height} width={barWidth} height={height} rx={3}
                className={i === current ? "fill-neutral" : "fill-accent"} />
            </g>
          );
        })}
        <text data-chart-end x={0} y={chartHeight + 13} className="fill-current text-[10px]">{end(ends[0])}</text>
        <text data-chart-end x={width} y={chartHeight + 13} textAnchor="end" className="fill-current text-[10px]">{end(ends[1])}</text>
      </svg>
      <figcaption className="text-sm">{intl.formatMessage(caption)}</figcaption>
    </figure>
  );
}

/** Reminders a day over the last 30 days, today last. */
function DaysChart({ days }: { days: Progress["days"] }) {
  return (
    <BarChart bars={days} current={days.length - 1} caption={m.daysCaption} label={m.daysLabel}
      ends={[days.length > 0 ? days[0].day : "", null]} bar={m.reminderBar} />
  );
}

/** Words falling due on each of the next 14 days, today (with the overdue ones) first. */
function ForecastChart({ forecast }: { forecast: Progress["forecast"] }) {
  return (
    <BarChart bars={forecast} current={0} caption={m.forecastCaption} label={m.forecastLabel}
      ends={[null, forecast.length > 0 ? forecast[forecast.length - 1].day : ""]} bar={m.wordBar} />
  );
}

function Figure({ label, value }: { label: string; value: string }) {
  return (
    <div className="flex flex-col rounded-box bg-base-200 p-4 shadow-sm">
      <span className="text-sm">{label}</span>
      <span className="text-3xl font-bold">{value}</span>
    </div>
  );
}

/** How the learning goes: reminders today and in a row, a month of them by day, and each topic's words. */
export function ProgressPage() {
  const [progress, setProgress] = useState<Progress | null>(null);
  const [failed, setFailed] = useState(false);
  const intl = useIntl();
  const say = intl.formatMessage;

  useEffect(() => {
    invoke<Progress>("get_progress")
      .then(setProgress)
      .catch((error) => {
        setFailed(true);
        console.error("Failed to load progress:", error);
      });
  }, []);

  if (failed) return <p className="py-8 text-center">{say(m.failed)}</p>;
  if (!progress) return <p className="py-8 text-center">{say(m.loading)}</p>;

  const words = progress.topics.reduce((sum, t) => sum + t.words, 0);
  return (
    <div className="flex flex-col gap-6">
      <h1 className="text-2xl font-bold">{say(m.title)}</h1>
      {words === 0 ? (
        <section className="card bg-base-200 shadow-sm">
          <div className="card-body items-center gap-3 p-8 text-center">
            <h2 className="card-title">{say(m.empty)}</h2>
            <p>{say(m.emptyText, { link: (text: ReactNode[]) => <Link to="/" className="link">{text}</Link> })}</p>
          </div>
        </section>
      ) : (
        <>
          <div className="grid grid-cols-2 gap-4">
            <Figure label={say(m.remindersToday)} value={formatCount(intl, progress.today)} />
            <Figure label={say(m.streak)} value={say(m.streakDays, { count: progress.streak })} />
            <Figure label={say(m.dueToday)} value={formatCount(intl, progress.due)} />
            <Figure label={say(m.gradedToday)} value={formatCount(intl, progress.gradedToday)} />
            <Figure label={say(m.recall)} value={progress.recall === null ? say(m.noRecall) : formatPercent(intl, progress.recall)} />
          </div>
          <RelearningCount count={progress.relearning} />
          <MemoryModelCard />
          <section className="card bg-base-200 shadow-sm">
            <div className="card-body p-6">
              <DaysChart days={progress.days} />
            </div>
          </section>
          <section className="card bg-base-200 shadow-sm">
            <div className="card-body p-6">
              <ForecastChart forecast={progress.forecast} />
            </div>
          </section>
          <section className="card bg-base-200 shadow-sm">
            <div className="card-body gap-4 p-6">
              <h2 className="card-title">{say(m.topics)}</h2>
              <div className="overflow-x-auto">
                <table className="table">
                  <thead>
                    <tr>
                      <th scope="col">{say(m.topic)}</th>
                      <th scope="col" className="text-end">{say(m.words)}</th>
                      <th scope="col" className="text-end">{say(m.shown)}</th>
                      <th scope="col" className="text-end">{say(m.known)}</th>
                      <th scope="col" className="text-end">{say(m.due)}</th>
                    </tr>
                  </thead>
                  <tbody>
                    {progress.topics.map((t) => (
                      <tr key={t.id}>
                        <th scope="row" className="font-medium"><span dir="auto">{t.topic}</span></th>
                        <td className="text-end">{formatCount(intl, t.words)}</td>
                        <td className="text-end">{formatCount(intl, t.shown)}</td>
                        <td className="text-end">{formatCount(intl, t.known)}</td>
                        <td className="text-end">{formatCount(intl, t.due)}</td>
                      </tr>
                    ))}
                  </tbody>
                </table>
              </div>
            </div>
          </section>
        </>
      )}
    </div>
  );
}
