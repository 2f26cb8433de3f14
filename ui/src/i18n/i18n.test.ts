import { describe, expect, it } from "vitest";
import { catalogueFor, fallbackFor } from ".";

describe("the catalogue for a language tag", () => {
  it.each([
    [null, "en"], ["", "en"], ["de", "de"], ["de-AT", "de"], ["de_DE.UTF-8", "de"], ["PT-br", "pt-BR"], ["pt-PT", "en"],
    ["zh", "zh-Hans"], ["zh-CN", "zh-Hans"], ["zh-Hans-SG", "zh-Hans"], ["zh-TW", "en"], ["zh-Hant", "en"], ["zh-HK", "en"],
    ["ar-EG", "ar"], ["uk-UA", "uk"], ["nl", "en"], ["C", "en"],
  ])("%s reads %s", (tag, catalogue) => {
    expect(catalogueFor(tag)).toBe(catalogue);
  });
});

describe("fallbackFor", () => {
  it.each([
    ["zh-TW", "en"],
    ["zh-HK", "en"],
    ["nl-NL", "en"],
    ["pt-PT", "en"],
    ["pt-BR", null],
    ["pt", null],
    ["de-AT", null],
    ["zh-CN", null],
    ["en-GB", null],
  ])("%s falls back to %s", (system, fallback) => {
    expect(fallbackFor(system)).toBe(fallback);
  });
});
