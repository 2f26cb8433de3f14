import { useRef, useState, type MutableRefObject } from "react";
import { toast } from "react-toastify";
import { Button, Input, Modal } from "../components";
import { reportFailure } from "../app/report";
import { defineMessages, t, useIntl } from "../i18n";
import { invoke } from "../shell";
import type { Word } from "./records";
import { SpeakButton, type Speech } from "./speech";
import { tooLong } from "./textBounds";

export const fieldMessages = defineMessages({
  word: { id: "field.word", defaultMessage: "Word", description: "Field and column: the word being learnt" },
  meaning: { id: "field.meaning", defaultMessage: "Meaning", description: "Field and column: what the word means" },
  topic: { id: "field.topic", defaultMessage: "Topic", description: "Field and column: the group a word belongs to" },
});

const m = defineMessages({
  updateFailed: { id: "edit.failed", defaultMessage: "Failed to update word", description: "Error toast" },
  title: { id: "edit.title", defaultMessage: "Edit Word", description: "The edit dialog's title" },
  cancel: { id: "common.cancel", defaultMessage: "Cancel", description: "Button: closes a dialog without doing anything" },
  save: { id: "common.save", defaultMessage: "Save", description: "Button: stores what the dialog shows" },
});

export interface EditWordDialogProps {
  /** The word shown; none closes the dialog. */
  word: Word | null;
  onClose: () => void;
  /** Called after the core took the change, before the dialog closes. */
  onSaved: () => void;
  /** Speaking the word as it is typed, in its topic's language. */
  speech?: Speech;
}

/** Deliberately no form: Enter in a field does not save. */
export function EditWordDialog(props: EditWordDialogProps) {
  // The cross and the backdrop close the dialog while a save is under way; by the time that
  // save is answered another word may be open, which must stay open.
  const shown = useRef(props.word);
  shown.current = props.word;
  // Made anew for each word, so its fields hold the word from the first frame the dialog is drawn in.
  return <EditWordFields key={props.word?.id ?? "closed"} {...props} shown={shown} />;
}

function EditWordFields({ word, onClose, onSaved, speech, shown }: EditWordDialogProps & { shown: MutableRefObject<Word | null> }) {
  const intl = useIntl();
  const [text, setText] = useState(word?.word ?? "");
  const [meaning, setMeaning] = useState(word?.meaning ?? "");
  const [saving, setSaving] = useState(false);

  const save = async () => {
    if (!word) return;
    const trimmedWord = text.trim();
    const trimmedMeaning = meaning.trim();
    if (!trimmedWord || !trimmedMeaning) return;
    const refused = tooLong({ word: trimmedWord, meaning: trimmedMeaning });
    if (refused) {
      toast.error(refused);
      return;
    }
    setSaving(true);
    try {
      await invoke("update_word", { id: word.id, word: trimmedWord, meaning: trimmedMeaning });
      onSaved();
      if (shown.current === word) onClose();
    } catch (error) {
      reportFailure(t(m.updateFailed), error);
    } finally {
      setSaving(false);
    }
  };

  return (
    <Modal isOpen={word !== null} onClose={onClose} title={intl.formatMessage(m.title)}
      actions={
        <>
          <Button type="button" styleType="ghost" disabled={saving} onClick={onClose}>{intl.formatMessage(m.cancel)}</Button>
          <Button type="button" variant="primary" disabled={saving} onClick={() => void save()}>{intl.formatMessage(m.save)}</Button>
        </>
      }>
      <div className="flex flex-col gap-4">
        <div className="flex items-end gap-2">
          <Input label={intl.formatMessage(fieldMessages.word)} value={text} onChange={(event) => setText(event.target.value)}
            className="max-w-none" dir="auto" />
          {speech && <span className="pb-2"><SpeakButton text={text.trim() || (word?.word ?? "")} speech={speech} /></span>}
        </div>
        <Input label={intl.formatMessage(fieldMessages.meaning)} value={meaning} onChange={(event) => setMeaning(event.target.value)}
          className="max-w-none" dir="auto" />
      </div>
    </Modal>
  );
}
