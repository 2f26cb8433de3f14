import { toast } from "react-toastify";

/** A failed call the user is told of: the error toast and the console line carry the same text. */
export function reportFailure(text: string, error: unknown) {
  toast.error(text);
  console.error(`${text}:`, error);
}
