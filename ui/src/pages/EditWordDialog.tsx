import { useEffect, useRef, useState } from "react";
import { toast } from "react-toastify";
import { Button, Input, Modal } from "../components";
import { reportFailure } from "../app/report";
import { invoke } from "../shell";
import type { Word } from "./records";
import { SpeakButton, type Speech } from "./speech";
import { tooLong } from "./textBounds";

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
export function EditWordDialog({ word, onClose, onSaved, speech }: EditWordDialogProps) {
  const [text, setText] = useState("");
  const [meaning, setMeaning] = useState("");
  const [saving, setSaving] = useState(false);
  // The cross and the backdrop close the dialog while a save is under way; by the time that
  // save is answered another word may be open, which must stay open.
  const shown = useRef(word);
  shown.current = word;

  useEffect(() => {
    if (!word) return;
    setText(word.word);
    setMeaning(word.meaning);
  }, [word]);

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
      reportFailure("Failed to update word", error);
    } finally {
      setSaving(false);
    }
  };

  return (
    <Modal isOpen={word !== null} onClose={onClose} title="Edit Word"
      actions={
        <>
          <Button type="button" styleType="ghost" disabled={saving} onClick={onClose}>Cancel</Button>
          <Button type="button" variant="primary" disabled={saving} onClick={() => void save()}>Save</Button>
        </>
      }>
      <div className="flex flex-col gap-4">
        <div className="flex items-end gap-2">
          <Input label="Word" value={text} onChange={(event) => setText(event.target.value)} className="max-w-none" />
          {speech && <span className="pb-2"><SpeakButton text={text.trim() || (word?.word ?? "")} speech={speech} /></span>}
        </div>
        <Input label="Meaning" value={meaning} onChange={(event) => setMeaning(event.target.value)} className="max-w-none" />
      </div>
    </Modal>
  );
}
