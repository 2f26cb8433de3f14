import { cleanup, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";

const shell = vi.hoisted(() => ({ invoke: vi.fn(), listen: vi.fn() }));
vi.mock("../shell", () => shell);

import { ImportDialog } from "./ImportDialog";

afterEach(cleanup);

describe("the import preview", () => {
  it.each([
    [1, null],
    [100, null],
    [101, "This list would create 101 topics: is the third column a topic?"],
    [5000, "This list would create 5,000 topics: is the third column a topic?"],
    [1_000_000, "This list would create 1,000,000 topics: is the third column a topic?"],
  ])("of a list creating %i topics warns: %s", async (newTopics, warning) => {
    shell.invoke.mockResolvedValue({ lines: 2, imported: 2, duplicates: 0, problems: [], preview: [], newTopics });
    render(<ImportDialog text={"a,b,c\n"} fileName="list.csv" topics={[]} onClose={vi.fn()} onImported={vi.fn()} onFailed={vi.fn()} />);
    await screen.findByText("2 lines: 2 new words, 0 duplicates, 0 problems.");
    expect(screen.queryByRole("alert")?.textContent ?? null).toBe(warning);
  });
});
