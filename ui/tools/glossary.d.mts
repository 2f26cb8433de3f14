// The types of glossary.mjs, for the tests.
export const checkedTerms: { term: string; says: RegExp }[];
export function readGlossary(tag: string, dir?: string): Map<string, string[]> | null;
export function says(translation: string, forms: string[], tag: string): boolean;
export function readProgramCatalogue(tag: string, dir?: string): { source: string; translation: string }[];
export function glossaryFaults(
  tag: string,
  pages: Record<string, { english: string; translation: string }>,
  program: { source: string; translation: string }[],
  glossary: Map<string, string[]> | null,
): string[];
export function typographyFaults(
  tag: string,
  pages: Record<string, { english: string; translation: string }>,
  program: { source: string; translation: string }[],
): string[];
