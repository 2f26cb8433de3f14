import { createContext, useCallback, useContext, useEffect, useLayoutEffect, useRef, useState, type ReactNode } from "react";
import { createIntl, createIntlCache, IntlContext, IntlProvider, type IntlShape, type MessageDescriptor } from "react-intl";
import type { MessageFormatElement } from "@formatjs/icu-messageformat-parser";
import { loaders, pseudoLanguages } from "virtual:quillory-catalogues";
import { useShellEvent } from "../app/hooks";
import { invoke } from "../shell";
import languageList from "./languages.json";

export interface Language {
  tag: string;
  /** The language's name in itself. */
  name: string;
  dir?: string;
}

/** The languages the Settings page offers, each named in itself; English, the source, first. */
export const languages: Language[] = languageList;
export const sourceTag = "en";

/** What "get_language" answers: the choice (null for the system's), the system's and the one used. */
export interface LanguageAnswer {
  language: string | null;
  systemLanguage: string | null;
  effective: string | null;
}

type Messages = Record<string, MessageFormatElement[]>;

const known = () => [...languages, ...pseudoLanguages];

/**
 * The catalogue for a language tag: its own, else its language's (de-AT reads German, zh-CN
 * Simplified Chinese), else English. Traditional Chinese and Portugal's Portuguese have none of
 * their own and stay English.
 */
export function catalogueFor(tag: string | null | undefined): string {
  if (!tag) return sourceTag;
  const wanted = tag.replace(/_/g, "-").toLowerCase();
  const exact = known().find((l) => l.tag.toLowerCase() === wanted);
  if (exact) return exact.tag;
  const [primary, ...rest] = wanted.split("-");
  if (primary === "zh") return rest.some((part) => ["hant", "tw", "hk", "mo"].includes(part)) ? sourceTag : "zh-Hans";
  // Only Brazil's Portuguese has a catalogue: Portugal's reads English until it has its own.
  if (primary === "pt") return rest.some((part) => part.length === 2 && part !== "br") ? sourceTag : "pt-BR";
  return languages.find((l) => l.tag.toLowerCase().split("-")[0] === primary)?.tag ?? sourceTag;
}

/**
 * The catalogue the system's language falls back to when it has none of its own (English for
 * Traditional Chinese, Portugal's Portuguese or Dutch); null when it has one.
 */
export function fallbackFor(system: string | null | undefined): string | null {
  if (!system) return null;
  const served = catalogueFor(system);
  const [primary, ...rest] = system.replace(/_/g, "-").toLowerCase().split("-");
  if (served === sourceTag) return primary === sourceTag ? null : served;
  const [, servedRegion] = served.toLowerCase().split("-");
  // A catalogue of one region's words ("pt-BR") serves another region ("pt-PT") only in part.
  const region = rest.find((part) => part.length === 2);
  return servedRegion && servedRegion.length === 2 && region && region !== servedRegion ? served : null;
}

const direction = (tag: string) => (known().find((l) => l.tag === tag)?.dir === "rtl" ? "rtl" : "ltr");
// The system's region when the system speaks the language: Mexico's numbers for Spanish,
// Austria's dates for German. The web view's navigator.language is the system's locale.
const regional = (tag: string) => {
  const system = typeof navigator === "undefined" ? "" : navigator.language ?? "";
  const primary = (t: string) => t.split("-")[0].toLowerCase();
  return system && primary(system) === primary(tag) ? system : tag;
};

// Pseudo-languages format dates, numbers and plurals as American English does. Arabic writes its
// numbers in Latin digits, as most Arabic software and the catalogue's own texts do, on every
// engine: Chromium 102 (the program's) would write Arabic-Indic ones for "ar", newer ones not.
export const intlLocale = (tag: string) => {
  if (pseudoLanguages.some((l) => l.tag === tag)) return "en-US";
  const locale = tag === sourceTag ? tag : regional(tag);
  return primaryOf(locale) === "ar" ? `${locale}-u-nu-latn` : locale;
};
const primaryOf = (tag: string) => tag.split("-")[0].toLowerCase();

const cache = createIntlCache();
const onError = (error: { code?: string }) => {
  // English is its own catalogue: the messages in the code are the ones it shows.
  if (error.code === "MISSING_TRANSLATION") return;
  console.error(error);
};
const make = (tag: string, messages: Messages) =>
  createIntl({ locale: intlLocale(tag), defaultLocale: sourceTag, messages, onError }, cache);

let current: IntlShape = make(sourceTag, {});

/** The active language's formatter, for words said outside a component (toasts, refusals). */
export const intl = () => current;

/**
 * The messages of a module, each with its id, its English text and a note for translators.
 * FormatJS's tools find them by this name: the CLI extracts them into the source catalogue,
 * the build compiles their English in place.
 */
export const defineMessages = <K extends string>(messages: Record<K, MessageDescriptor>) => messages;
export const defineMessage = (message: MessageDescriptor) => message;

/** Formats a message in the active language. */
export const t = (descriptor: MessageDescriptor, values?: Record<string, string | number>) =>
  current.formatMessage(descriptor, values);

/** The active language in a component, which then follows every change; English outside a provider. */
export function useIntl(): IntlShape {
  return useContext(IntlContext) ?? current;
}

/** The writing direction of the active language, following every change. */
export function useDirection(): "ltr" | "rtl" {
  useIntl();
  return document.documentElement.dir === "rtl" ? "rtl" : "ltr";
}

const Ready = createContext(true);

/** Whether the user's language is in: words said outside a component (toasts) wait for it. True outside a provider. */
export const useLanguageReady = () => useContext(Ready);

/** Whether the language is the source: English keeps the texts and formats the program always had. */
export const isSource = (i: IntlShape) => i.locale === sourceTag;

async function messagesOf(tag: string): Promise<Messages> {
  if (tag === sourceTag) return {};
  const load = loaders[tag];
  return load ? (await load()).default : {};
}

/** How long the pages wait, invisible, for the language before they show in English. */
const showAnywayMs = 1500;

/**
 * The pages in the user's language: the one chosen in Settings, else the system's. The pages
 * start at once (their data and the program's events on the way) but stay invisible until the
 * language's catalogue is in, so no page shows English first; a choice made in any window
 * reaches every window at once by "preferences-changed".
 */
export function LanguageProvider({ title, children }: { title?: MessageDescriptor; children: ReactNode }) {
  const [active, setActive] = useState<IntlShape>(current);
  const [ready, setReady] = useState(false);
  useLayoutEffect(() => {
    document.documentElement.style.visibility = ready ? "" : "hidden";
  }, [ready]);
  const system = useRef<string | null>(null);
  const latest = useRef<string | null>(null);

  const apply = useCallback(async (tag: string | null | undefined) => {
    const chosen = catalogueFor(tag);
    latest.current = chosen;
    let messages: Messages = {};
    try {
      messages = await messagesOf(chosen);
    } catch (error) {
      console.error("Failed to load the language:", error);
    }
    // A later choice has come meanwhile.
    if (latest.current !== chosen) return;
    const next = make(chosen, messages);
    current = next;
    const root = document.documentElement;
    root.lang = chosen;
    root.dir = direction(chosen);
    if (title) document.title = next.formatMessage(title);
    setActive(next);
    setReady(true);
  }, [title]);

  // A program busy with the word book (another program holding it, say) may answer late: the
  // pages do not stay blank for it, and follow the language when it comes.
  useEffect(() => {
    const shown = window.setTimeout(() => setReady(true), showAnywayMs);
    return () => window.clearTimeout(shown);
  }, []);
  useEffect(() => {
    invoke<LanguageAnswer | null>("get_language")
      .then((answer) => {
        system.current = answer?.systemLanguage ?? null;
        return apply(answer?.effective ?? answer?.language ?? answer?.systemLanguage);
      })
      .catch((error) => {
        console.error("Failed to read the language:", error);
        return apply(sourceTag);
      });
  }, [apply]);
  useShellEvent<{ language?: string | null } | null>("preferences-changed", (preferences) => {
    if (preferences && "language" in preferences) void apply(preferences.language ?? system.current);
  });

  return (
    <IntlProvider locale={active.locale} defaultLocale={sourceTag} messages={active.messages as Messages} onError={onError}>
      <Ready.Provider value={ready}>{children}</Ready.Provider>
    </IntlProvider>
  );
}
