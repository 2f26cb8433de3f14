import { describe, expect, it } from "vitest";
import { tooLong } from "./textBounds";

describe("a text's bound", () => {
  it("is 65,536 bytes of UTF-8, the first text over it named as the core names it", () => {
    const cases: [Parameters<typeof tooLong>[0], string | null][] = [
      [{ word: "x".repeat(65536), meaning: "é".repeat(32768) }, null],
      [{ word: "x".repeat(65537) }, "The word is too long: at most 65,536 bytes"],
      [{ word: "w", meaning: "é".repeat(32769) }, "The meaning is too long: at most 65,536 bytes"],
      [{ word: "試".repeat(21846), topic: "t" }, "The word is too long: at most 65,536 bytes"],
      [{ word: "w", meaning: "m", topic: "😀".repeat(16385) }, "The topic is too long: at most 65,536 bytes"],
    ];
    for (const [texts, refusal] of cases) expect(tooLong(texts)).toBe(refusal);
  });
});
