import { toast } from "react-toastify";
import { coreRefusal } from "../i18n/refusals";
import { bookHeldText } from "../shell";

/**
 * A failed call the user is told of: the error toast and the console line carry the same text.
 * A change refused because another program holds the word book says that instead, as it is the
 * reason and trying again later is the way out.
 */
export function reportFailure(text: string, error: unknown) {
  toast.error(error === bookHeldText ? coreRefusal(error) : text);
  console.error(`${text}:`, error);
}
