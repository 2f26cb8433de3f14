import { useEffect, useState } from "react";
import { Link } from "react-router-dom";
import { invoke } from "../shell";
import type { Progress } from "./records";

const chartHeight = 120;
const barWidth = 14;
const barGap = 4;

const plural = (n: number, one: string, many: string) => `${n} ${n === 1 ? one : many}`;
const shortDay = (day: string) => {
  const [, month, date] = day.split("-").map(Number);
  return `${date}/${month}`;
};

interface BarChartProps {
  bars: { day: string; count: number }[];
  /** The bar drawn in the darker colour: today's. */
  current: number;
  /** What the chart shows, for assistive technology and as its caption. */
  label: (total: number, most: number) => string;
  caption: string;
  ends: [string, string];
  unit: [string, string];
}

/** A count a day as bars; the numbers are in the bars' titles and the label. */
function BarChart({ bars, current, label, caption, ends, unit }: BarChartProps) {
  const most = Math.max(0, ...bars.map((d) => d.count));
  // The tallest bar fills the chart; with nothing counted, no bar has height.
  const scale = Math.max(1, most);
  const width = bars.length * (barWidth + barGap);
  const total = bars.reduce((sum, d) => sum + d.count, 0);
  return (
    <figure className="flex flex-col gap-2">
      <svg viewBox={`0 0 ${width} ${chartHeight + 16}`} className="h-40 w-full" role="img" aria-label={label(total, most)}>
        <line x1={0} x2={width} y1={chartHeight} y2={chartHeight} className="stroke-current opacity-30" strokeWidth={1} />
        {bars.map((d, i) => {
          const height = d.count === 0 ? 0 : Math.max(3, (d.count / scale) * (chartHeight - 8));
          return (
            <g key={d.day} data-day={d.day} data-count={d.count}>
              <title>{`${d.day}: ${plural(d.count, ...unit)}`}</title>
              <rect x={i * (barWidth + barGap)} y={chartHeight - height} width={barWidth} height={height} rx={3}
                className={i === current ? "fill-neutral" : "fill-accent"} />
            </g>
          );
        })}
        <text x={0} y={chartHeight + 13} className="fill-current text-[10px]">{ends[0]}</text>
        <text x={width} y={chartHeight + 13} textAnchor="end" className="fill-current text-[10px]">{ends[1]}</text>
      </svg>
      <figcaption className="text-sm">{caption}</figcaption>
    </figure>
  );
}

/** Reminders a day over the last 30 days, today last. */
function DaysChart({ days }: { days: Progress["days"] }) {
  return (
    <BarChart bars={days} current={days.length - 1} caption="Reminders a day, the last 30 days"
      label={(total, most) => `Reminders a day over the last 30 days: ${plural(total, "reminder", "reminders")} in all, at most ${most} on one day`}
      ends={[days.length > 0 ? shortDay(days[0].day) : "", "Today"]} unit={["reminder", "reminders"]} />
  );
}

/** Words falling due on each of the next 14 days, today (with the overdue ones) first. */
function ForecastChart({ forecast }: { forecast: Progress["forecast"] }) {
  return (
    <BarChart bars={forecast} current={0} caption="Words falling due, the next 14 days"
      label={(total, most) => `Words falling due over the next 14 days: ${plural(total, "word", "words")} in all, at most ${most} on one day`}
      ends={["Today", forecast.length > 0 ? shortDay(forecast[forecast.length - 1].day) : ""]} unit={["word", "words"]} />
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

  useEffect(() => {
    invoke<Progress>("get_progress")
      .then(setProgress)
      .catch((error) => {
        setFailed(true);
        console.error("Failed to load progress:", error);
      });
  }, []);

  if (failed) return <p className="py-8 text-center">Progress could not be read.</p>;
  if (!progress) return <p className="py-8 text-center">Loading...</p>;

  const words = progress.topics.reduce((sum, t) => sum + t.words, 0);
  return (
    <div className="flex flex-col gap-6">
      <h1 className="text-2xl font-bold">Progress</h1>
      {words === 0 ? (
        <section className="card bg-base-200 shadow-sm">
          <div className="card-body items-center gap-3 p-8 text-center">
            <h2 className="card-title">Nothing to count yet</h2>
            <p>Add a few words on the <Link to="/" className="link">Words page</Link>, switch their topic on, and the
              reminders you see will show up here day by day.</p>
          </div>
        </section>
      ) : (
        <>
          <div className="grid grid-cols-2 gap-4">
            <Figure label="Reminders today" value={String(progress.today)} />
            <Figure label="Streak" value={plural(progress.streak, "day", "days")} />
            <Figure label="Due today" value={String(progress.due)} />
            <Figure label="Graded today" value={String(progress.gradedToday)} />
            <Figure label="Average recall" value={progress.recall === null ? "None yet" : `${Math.round(progress.recall * 100)} %`} />
          </div>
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
              <h2 className="card-title">Topics</h2>
              <div className="overflow-x-auto">
                <table className="table">
                  <thead>
                    <tr>
                      <th scope="col">Topic</th>
                      <th scope="col" className="text-right">Words</th>
                      <th scope="col" className="text-right">Shown at least once</th>
                      <th scope="col" className="text-right">Known</th>
                      <th scope="col" className="text-right">Due</th>
                    </tr>
                  </thead>
                  <tbody>
                    {progress.topics.map((t) => (
                      <tr key={t.id}>
                        <th scope="row" className="font-medium">{t.topic}</th>
                        <td className="text-right">{t.words}</td>
                        <td className="text-right">{t.shown}</td>
                        <td className="text-right">{t.known}</td>
                        <td className="text-right">{t.due}</td>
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
