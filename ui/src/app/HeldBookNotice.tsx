import { useEffect, useState } from "react";
import { Lock } from "lucide-react";
import { defineMessages, useIntl } from "../i18n";
import { invoke, onBookHeld } from "../shell";

const m = defineMessages({
  held: { id: "book.held", defaultMessage: "Another program is using the word book. Words can still be read; changes can be made again once it lets go.", description: "Notice while another program (a sync or backup tool) holds the word book's file" },
});

/** How often a held book is asked about until it is free again. */
const askEveryMs = 1000;

/**
 * While another program holds the word book, a notice says so above every page: found when the
 * page opens or a change is refused, and gone once the book is free. A free book is not asked about.
 */
export function HeldBookNotice() {
  const intl = useIntl();
  const [held, setHeld] = useState(false);

  useEffect(() => {
    const ask = () => invoke<boolean>("is_word_book_held").then(setHeld).catch(() => undefined);
    void ask();
    return onBookHeld(() => setHeld(true));
  }, []);

  useEffect(() => {
    if (!held) return;
    const timer = window.setInterval(() => {
      invoke<boolean>("is_word_book_held").then(setHeld).catch(() => undefined);
    }, askEveryMs);
    return () => window.clearInterval(timer);
  }, [held]);

  if (!held) return null;
  return (
    <div role="status" data-notice="book-held" className="alert alert-warning mb-4 flex items-center gap-2 text-start">
      <Lock size={18} />
      <p className="text-sm">{intl.formatMessage(m.held)}</p>
    </div>
  );
}
