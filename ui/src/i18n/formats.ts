import type { IntlShape } from "react-intl";
import { isSource } from ".";

// Dates, numbers and percentages by the language's own rules (Intl). English keeps the forms
// the pages have always shown: the ISO day, plain numbers and "87 %".

const dateOf = (day: string) => {
  const [year, month, date] = day.split("-").map(Number);
  return new Date(year, month - 1, date);
};

/** A day, YYYY-MM-DD, in full: the Due column, the next review. */
export function formatDay(intl: IntlShape, day: string): string {
  if (isSource(intl) || !/^\d{4}-\d\d-\d\d$/.test(day)) return day;
  return intl.formatDate(dateOf(day), { year: "numeric", month: "2-digit", day: "2-digit" });
}

/**
 * A day of the month and its month, as under a chart: "14/3" in English. Isolated (FSI…PDI), in
 * the direction of its first strong character: Arabic's day carries right-to-left marks
 * ("5\u200f/12"), which, set left to right or not isolated at all, some engines draw "512/".
 */
export function formatShortDay(intl: IntlShape, day: string): string {
  const date = dateOf(day);
  if (isSource(intl)) return `${date.getDate()}/${date.getMonth() + 1}`;
  return `\u2068${intl.formatDate(date, { day: "numeric", month: "numeric" })}\u2069`;
}

/** A count shown on its own. */
export function formatCount(intl: IntlShape, count: number): string {
  return isSource(intl) ? String(count) : intl.formatNumber(count);
}

/** A share from 0 to 1 as a whole percentage. */
export function formatPercent(intl: IntlShape, share: number): string {
  if (isSource(intl)) return `${Math.round(share * 100)} %`;
  return intl.formatNumber(share, { style: "percent", maximumFractionDigits: 0 });
}

/**
 * A user's text (a word, a topic's name) set inside a sentence: isolated, so that an English
 * word keeps its direction in an Arabic sentence and the punctuation around it stays put.
 */
export function isolate(intl: IntlShape, text: string): string {
  return isSource(intl) ? text : `\u2068${text}\u2069`;
}

/**
 * A moment, milliseconds since 1970, as a day and a time of day in local time: when another
 * computer last wrote. English writes "2027-01-03 14:05", as its days are written.
 */
export function formatMoment(intl: IntlShape, ms: number): string {
  const date = new Date(ms);
  if (isSource(intl)) {
    const two = (n: number) => String(n).padStart(2, "0");
    return `${date.getFullYear()}-${two(date.getMonth() + 1)}-${two(date.getDate())} ${two(date.getHours())}:${two(date.getMinutes())}`;
  }
  return intl.formatDate(date, { year: "numeric", month: "2-digit", day: "2-digit", hour: "2-digit", minute: "2-digit" });
}
