/**
 * A chosen file's text: UTF-8, or UTF-16 when its byte-order mark says so (a UTF-8 mark is
 * dropped too). Anything that is not valid text in that encoding is refused, so no
 * replacement characters end up in the word book.
 */
export function decodeWordFile(bytes: Uint8Array): string | null {
  const starts = (...mark: number[]) => mark.every((b, i) => bytes[i] === b);
  const [encoding, skip] = starts(0xff, 0xfe) ? ["utf-16le", 2] : starts(0xfe, 0xff) ? ["utf-16be", 2]
    : starts(0xef, 0xbb, 0xbf) ? ["utf-8", 3] : ["utf-8", 0];
  try {
    const text = new TextDecoder(encoding, { fatal: true, ignoreBOM: true }).decode(bytes.subarray(skip));
    // NUL bytes mean a binary file even when they decode.
    return text.includes("\u0000") ? null : text;
  } catch {
    return null;
  }
}
