declare const __QUILLORY_VERSION__: string;

declare module "virtual:quillory-catalogues" {
  import type { MessageFormatElement } from "@formatjs/icu-messageformat-parser";
  /** Each translated language's catalogue, compiled, as a chunk of its own. */
  export const loaders: Record<string, () => Promise<{ default: Record<string, MessageFormatElement[]> }>>;
  /** The pseudo-languages of a test build; none in the program's. */
  export const pseudoLanguages: { tag: string; name: string; dir?: string }[];
}
