import { useCallback, useEffect, useMemo, useState } from "react";
import { Volume2 } from "lucide-react";
import { toast } from "react-toastify";
import { Button, Modal } from "../components";
import { reportFailure } from "../app/report";
import { useShellEvent } from "../app/hooks";
import { isolate } from "../i18n/formats";
import { defineMessages, t, useIntl } from "../i18n";
import { invoke } from "../shell";
import type { WordsPage } from "./records";

const m = defineMessages({
  looking: { id: "speech.looking", defaultMessage: "Looking for voices...", description: "Tooltip of the speaker while the voices are asked for" },
  unavailable: { id: "speech.unavailable", defaultMessage: "Speech is not available on this system", description: "Tooltip of the speaker when no voice is installed" },
  noVoice: { id: "speech.noVoice", defaultMessage: "No voice speaks {language}", description: "Tooltip of the speaker; language is the topic's language by name" },
  speak: { id: "speech.speak", defaultMessage: "Speak {word}", description: "Accessible name of the speaker before a word" },
  readFailed: { id: "speech.readFailed", defaultMessage: "Could not read the topic's language", description: "Error toast" },
  setFailed: { id: "speech.setFailed", defaultMessage: "Could not set the topic's language", description: "Error toast" },
  title: { id: "speech.title", defaultMessage: "Language of {topic}", description: "Title of the dialog choosing a topic's spoken language" },
  cancel: { id: "common.cancel", defaultMessage: "Cancel", description: "Button: closes a dialog without doing anything" },
  save: { id: "common.save", defaultMessage: "Save", description: "Button: stores what the dialog shows" },
  language: { id: "speech.language", defaultMessage: "Language", description: "Select: the language a topic's words are spoken in" },
  none: { id: "speech.none", defaultMessage: "None", description: "Language choice: no language, the default voice" },
  noVoices: { id: "speech.noVoices", defaultMessage: "Speech is not available on this system: no voices are installed.", description: "In the language dialog when the system has no voices" },
  try: { id: "speech.try", defaultMessage: "Try", description: "Button: says the topic's first word in the chosen language" },
});

/** A voice of the system's speech service. */
export interface Voice {
  language: string;
  name: string;
}

export interface TopicLanguage {
  topicId: number;
  language: string;
}

// The core's own words say what is missing: no service, or no voice for the language.
function reportSpeechFailure(error: unknown) {
  toast.error(String(error));
  console.error("Could not speak the word:", error);
}

const primary = (tag: string) => tag.toLowerCase().split("-")[0];

/** Whether a voice speaks `tag`, as the core chooses one: the tag itself or its primary language. */
export const speaks = (voices: Voice[], tag: string) => voices.some((v) => primary(v.language) === primary(tag));

/**
 * A language's name in the pages' language (or another `locale`), e.g. "French (France)";
 * the tag itself where the browser has none.
 */
const namers = new Map<string, Intl.DisplayNames>();
export function languageName(tag: string, locale = "en"): string {
  try {
    let names = namers.get(locale);
    if (!names) {
      names = new Intl.DisplayNames([locale, "en"], { type: "language" });
      namers.set(locale, names);
    }
    return names.of(tag) ?? tag;
  } catch {
    return tag;
  }
}

/** How the word book speaks a topic's words: whether it can, why not, and the way to. */
export interface Speech {
  /** Why words cannot be spoken; null when they can. */
  unavailable: string | null;
  speak: (text: string) => void;
}

// The voices a service offers stay while the page lives (a speech service may list thousands:
// one per language and variant); no voices is asked again, as the service may start later.
// Asking starts the speech engine: only a page that lists the voices does.
let offered: Promise<Voice[]> | null = null;
function systemVoices(): Promise<Voice[]> {
  if (offered === null) {
    offered = invoke<Voice[]>("get_voices").catch(() => []);
    void offered.then((voices) => {
      if (voices.length === 0) offered = null;
    });
  }
  return offered;
}

/**
 * The system's voices as far as they are known, without starting the speech engine: null until
 * it first starts (the first word spoken, or a page listing the voices), then the list, kept
 * up to date as the engine tells it.
 */
export function useKnownVoices(): Voice[] | null {
  const [voices, setVoices] = useState<Voice[] | null>(null);
  useShellEvent<Voice[]>("voices-changed", setVoices);
  useEffect(() => {
    let current = true;
    invoke<Voice[] | null>("get_known_voices")
      .then((answer) => current && answer !== null && setVoices((known) => known ?? answer))
      .catch(() => undefined);
    return () => {
      current = false;
    };
  }, []);
  return voices;
}

/** Speaking the words of one topic, in the topic's language (the default voice without one). */
export function useTopicSpeech(topicId: number): Speech {
  const intl = useIntl();
  const voices = useKnownVoices();
  const [language, setLanguage] = useState<string | null | undefined>(undefined);
  useEffect(() => {
    let current = true;
    invoke<TopicLanguage[]>("get_topic_languages")
      .then((all) => current && setLanguage(all.find((l) => l.topicId === topicId)?.language ?? null))
      .catch(() => current && setLanguage(null));
    return () => {
      current = false;
    };
  }, [topicId]);

  const speak = useCallback((text: string) => {
    invoke("speak", { text, language: language ?? null }).catch(reportSpeechFailure);
  }, [language]);

  return useMemo(() => {
    // Voices not yet known: the first word spoken starts the engine, and says why when it cannot.
    let unavailable: string | null = null;
    if (language === undefined) unavailable = intl.formatMessage(m.looking);
    else if (voices?.length === 0) unavailable = intl.formatMessage(m.unavailable);
    else if (voices && language !== null && !speaks(voices, language)) {
      unavailable = intl.formatMessage(m.noVoice, { language: languageName(language, intl.locale) });
    }
    return { unavailable, speak };
  }, [voices, language, speak, intl]);
}

/** The speaker before a word: says it, or tells why it cannot. */
export function SpeakButton({ text, speech }: { text: string; speech: Speech }) {
  const { unavailable } = speech;
  const intl = useIntl();
  return (
    <span title={unavailable ?? undefined} className="inline-flex">
      <Button type="button" size="xs" shape="square" styleType="ghost" aria-label={intl.formatMessage(m.speak, { word: text })}
        disabled={unavailable !== null}
        icon={<Volume2 size={14} aria-hidden />} onClick={() => speech.speak(text)} />
    </span>
  );
}

interface LanguageDialogProps {
  topicId: number;
  topicName: string;
  open: boolean;
  onClose: () => void;
}

/**
 * A topic's language: one the system's voices speak, or none; "Try" says the topic's first word.
 * Made anew for each topic opened, so no language chosen for another topic shows while the
 * topic's own is read.
 */
export function LanguageDialog(props: LanguageDialogProps) {
  return <LanguageChoice key={props.open ? props.topicId : "closed"} {...props} />;
}

function LanguageChoice({ topicId, topicName, open, onClose }: LanguageDialogProps) {
  const [voices, setVoices] = useState<Voice[] | null>(null);
  const [choice, setChoice] = useState("");
  const [busy, setBusy] = useState(false);
  const intl = useIntl();

  useEffect(() => {
    if (!open) return;
    let current = true;
    setVoices(null);
    Promise.all([systemVoices(), invoke<TopicLanguage[]>("get_topic_languages")])
      .then(([offered, languages]) => {
        if (!current) return;
        setVoices(offered);
        setChoice(languages.find((l) => l.topicId === topicId)?.language ?? "");
      })
      .catch((error) => reportFailure(t(m.readFailed), error));
    return () => {
      current = false;
    };
  }, [open, topicId]);

  // Each language once, by its name; a language set before that no voice offers now stays listed.
  const options = useMemo(() => {
    const tags = new Set((voices ?? []).map((v) => v.language));
    if (choice) tags.add(choice);
    return [...tags].map((tag) => ({ tag, name: languageName(tag, intl.locale) })).sort((a, b) => a.name.localeCompare(b.name, intl.locale));
  }, [voices, choice, intl.locale]);

  const tryIt = async () => {
    try {
      const first = await invoke<WordsPage>("get_words_page", {
        params: { topicId, sortField: "word", sortDirection: "asc", search: null }, offset: 0, limit: 1 });
      const word = first.words[0]?.word ?? topicName;
      await invoke("speak", { text: word, language: choice || null });
    } catch (error) {
      reportSpeechFailure(error);
    }
  };

  const save = async () => {
    setBusy(true);
    try {
      await invoke("set_topic_language", { id: topicId, language: choice || null });
      onClose();
    } catch (error) {
      reportFailure(t(m.setFailed), error);
    } finally {
      setBusy(false);
    }
  };

  const none = voices !== null && voices.length === 0;
  return (
    <Modal isOpen={open} onClose={onClose} title={intl.formatMessage(m.title, { topic: isolate(intl, topicName) })}
      actions={
        <>
          <Button type="button" styleType="ghost" onClick={onClose} disabled={busy}>{intl.formatMessage(m.cancel)}</Button>
          <Button type="button" variant="primary" isLoading={busy} disabled={voices === null} onClick={() => void save()}>{intl.formatMessage(m.save)}</Button>
        </>
      }>
      <div className="flex flex-col gap-4 text-sm">
        <label className="flex flex-col gap-1">
          <span className="font-bold">{intl.formatMessage(m.language)}</span>
          <select className="select select-bordered select-sm" value={choice} disabled={voices === null}
            onChange={(event) => setChoice(event.target.value)}>
            <option value="">{intl.formatMessage(m.none)}</option>
            {options.map((o) => <option key={o.tag} value={o.tag}>{o.name}</option>)}
          </select>
        </label>
        {none && <p>{intl.formatMessage(m.noVoices)}</p>}
        <div>
          <Button type="button" size="sm" styleType="outline" disabled={voices === null || none}
            icon={<Volume2 size={14} aria-hidden />} onClick={() => void tryIt()}>{intl.formatMessage(m.try)}</Button>
        </div>
      </div>
    </Modal>
  );
}
