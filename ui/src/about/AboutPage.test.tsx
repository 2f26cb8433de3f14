import { describe, expect, it } from "vitest";
import { displayVersion } from "./AboutPage";

describe("displayVersion", () => {
  it.each([
    ["v0.4.3", "0.4.3"],
    ["0.4.3", "0.4.3"],
    ["vv1", "v1"],
    ["V2", "V2"],
    ["1.0v", "1.0v"],
  ])("%s reads %s", (version, shown) => {
    expect(displayVersion(version)).toBe(shown);
  });
});
