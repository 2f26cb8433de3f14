import { describe, expect, it } from "vitest";
import { decodeWordFile } from "./wordFile";

const utf16 = (text: string, littleEndian: boolean) => {
  const bytes = new Uint8Array(2 + text.length * 2);
  bytes.set(littleEndian ? [0xff, 0xfe] : [0xfe, 0xff]);
  for (let i = 0; i < text.length; i += 1) {
    const unit = text.charCodeAt(i);
    bytes[2 + i * 2 + (littleEndian ? 0 : 1)] = unit & 0xff;
    bytes[2 + i * 2 + (littleEndian ? 1 : 0)] = unit >> 8;
  }
  return bytes;
};

describe("a chosen list file's text", () => {
  it("is read as UTF-8, with or without its byte-order mark, and as UTF-16 by its mark", () => {
    const text = "żółw,tortoise\n試験,test\n";
    const utf8 = new TextEncoder().encode(text);
    expect(decodeWordFile(utf8)).toBe(text);
    expect(decodeWordFile(new Uint8Array([0xef, 0xbb, 0xbf, ...utf8]))).toBe(text);
    expect(decodeWordFile(utf16(text, true))).toBe(text);
    expect(decodeWordFile(utf16(text, false))).toBe(text);
  });

  it("is refused when it is not text", () => {
    expect(decodeWordFile(new Uint8Array([0x63, 0x61, 0x74, 0xc3, 0x28]))).toBeNull();  // broken UTF-8
    expect(decodeWordFile(new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0x00, 0x00]))).toBeNull();  // NUL bytes
    expect(decodeWordFile(new Uint8Array([0xff, 0xfe, 0x00, 0xd8]))).toBeNull();  // a lone UTF-16 surrogate
  });
});
