// The types of what the tests take from catalogues.mjs.
export const catalogueDir: string;
export const sourceTag: string;
export function readSource(): Record<string, string>;
export function readCatalogue(tag: string): Record<string, string>;
export function translatedTags(): string[];
