import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { Button, ConfirmDialog, Input, Modal, Toggle } from ".";
import { buttonClasses, inputClasses, toggleClasses } from "./classes";

afterEach(cleanup);

const classesOf = (className: string) => className.split(" ");

describe("Button classes", () => {
  it.each([
    [{}, ["btn", "h-10", "btn-primary"]],
    [{ size: "xs" }, ["h-6", "text-[0.6875rem]"]],
    [{ size: "xl" }, ["h-14", "text-[1.375rem]"]],
    [{ size: "huge" }, ["h-10", "text-[0.875rem]"]],
    [{ variant: "error" }, ["btn-error"]],
    [{ variant: "purple" }, ["btn-primary"]],
    [{ styleType: "outline", variant: "neutral" }, ["btn-outline", "btn-neutral"]],
    [{ styleType: "dash" }, ["btn-outline", "btn-dash"]],
    [{ styleType: "soft" }, ["btn-soft"]],
    [{ styleType: "ghost" }, ["btn-ghost"]],
    [{ styleType: "link" }, ["btn-link"]],
    [{ styleType: "sparkly" }, ["btn-primary"]],
    [{ shape: "circle", size: "sm" }, ["btn-circle", "w-8"]],
    [{ shape: "square" }, ["btn-square", "w-10"]],
    [{ shape: "wide" }, ["btn-wide"]],
    [{ shape: "block" }, ["btn-block"]],
    [{ className: "mt-2 extra" }, ["mt-2", "extra"]],
  ])("%j has %j", (props, expected) => {
    expect(classesOf(buttonClasses(props))).toEqual(expect.arrayContaining(expected));
  });

  it.each([
    [{ styleType: "sparkly" }, ["btn-outline", "btn-ghost", "btn-link", "btn-soft"]],
    [{ shape: "oval" }, ["btn-circle", "btn-square", "btn-wide", "btn-block"]],
    // A lone icon gets no side margins: they would squeeze it.
    [{ shape: "circle", size: "sm" }, ["px-3"]],
    [{ shape: "square", size: "lg" }, ["px-5"]],
    [{ styleType: "ghost" }, ["btn-primary"]],
  ])("%j has none of %j", (props, absent) => {
    const classes = classesOf(buttonClasses(props));
    for (const name of absent) expect(classes).not.toContain(name);
  });
});

describe("Button", () => {
  it("is disabled while loading and keeps its content", () => {
    render(<Button isLoading>Adding</Button>);
    const button = screen.getByRole("button", { name: "Adding" });
    expect(button).toHaveProperty("disabled", true);
  });

  it("passes other properties to the element and places its icon", () => {
    const onClick = vi.fn();
    render(<Button type="submit" title="tip" aria-label="Go" onClick={onClick} icon={<i data-testid="icon" />} iconPosition="right">Go</Button>);
    const button = screen.getByRole("button", { name: "Go" });
    expect(button.getAttribute("type")).toBe("submit");
    expect(button.getAttribute("title")).toBe("tip");
    expect(button.lastElementChild?.getAttribute("data-testid")).toBe("icon");
    fireEvent.click(button);
    expect(onClick).toHaveBeenCalledOnce();
  });
});

describe("Input", () => {
  it.each([
    [{}, ["input", "input-bordered", "max-w-[20rem]"], ["input-error"]],
    [{ variant: "primary" }, ["input-primary"], []],
    [{ variant: "primary", error: "Required" }, ["input-error"], ["input-primary"]],
    [{ styleType: "ghost" }, ["input-ghost"], ["input-bordered"]],
    [{ inputSize: "xs" }, ["input-xs"], []],
    [{ hasIcon: true, iconPosition: "left" }, ["pl-10"], ["pr-10"]],
    [{ hasIcon: true }, ["pr-10"], ["pl-10"]],
    [{ className: "max-w-none" }, ["max-w-none"], ["max-w-[20rem]"]],
  ])("%j has %j and not %j", (props, present, absent) => {
    const classes = classesOf(inputClasses(props));
    expect(classes).toEqual(expect.arrayContaining(present));
    for (const name of absent) expect(classes).not.toContain(name);
  });

  it("shows its error below the field, taken out of the flow, and its label as a group title", () => {
    render(<Input label="Word" error="Too long" defaultValue="x" />);
    expect(screen.getByText("Word").tagName).toBe("LEGEND");
    expect(screen.getByText("Too long").className).toContain("absolute");
  });
});

describe("Toggle", () => {
  it.each([
    [{}, ["toggle", "toggle-primary"]],
    [{ toggleSize: "xs", variant: "success" }, ["toggle-xs", "toggle-success"]],
    [{ variant: "default" }, ["toggle"]],
  ])("%j has %j", (props, expected) => {
    expect(classesOf(toggleClasses(props))).toEqual(expected.length === 1 ? ["toggle"] : expect.arrayContaining(expected));
  });

  it("without label or wrapper is the bare switch", () => {
    const { container } = render(<Toggle checked={false} onChange={() => undefined} />);
    expect(container.firstElementChild?.tagName).toBe("INPUT");
  });

  it("with a label is one clickable row", () => {
    const onChange = vi.fn();
    render(<Toggle label="Receive Quillory pings" checked={false} onChange={onChange} />);
    fireEvent.click(screen.getByText("Receive Quillory pings"));
    expect(onChange).toHaveBeenCalledOnce();
  });
});

describe("Modal", () => {
  it("closes on the dark area and the close button, not on a click inside", () => {
    const onClose = vi.fn();
    render(<Modal isOpen onClose={onClose} title="T">body</Modal>);
    fireEvent.click(screen.getByText("body"));
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole("presentation"));
    fireEvent.click(screen.getByRole("button", { name: "Close" }));
    expect(onClose).toHaveBeenCalledTimes(2);
    fireEvent.keyDown(screen.getByRole("dialog"), { key: "Escape" });
    expect(onClose).toHaveBeenCalledTimes(2);
  });

  it("stays in the page while closed", () => {
    render(<Modal isOpen={false} onClose={() => undefined}>kept</Modal>);
    expect(screen.getByText("kept")).toBeDefined();
    expect(screen.getByRole("presentation", { hidden: true }).hidden).toBe(true);
  });
});

describe("ConfirmDialog", () => {
  it("has its defaults and cannot be answered while loading, but can still be cancelled", () => {
    const onConfirm = vi.fn();
    const onCancel = vi.fn();
    render(<ConfirmDialog isOpen isLoading message='Delete "hello"?' onConfirm={onConfirm} onCancel={onCancel} />);
    expect(screen.getByText("Are you sure?")).toBeDefined();
    const cancel = screen.getByRole("button", { name: "Cancel" });
    const confirm = screen.getByRole("button", { name: "Confirm" });
    expect(cancel).toHaveProperty("disabled", true);
    expect(confirm).toHaveProperty("disabled", true);
    fireEvent.click(confirm);
    expect(onConfirm).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole("button", { name: "Close" }));
    fireEvent.click(screen.getByRole("presentation"));
    expect(onCancel).toHaveBeenCalledTimes(2);
  });

  it("orders cancel before confirm and uses the confirm variant", () => {
    render(<ConfirmDialog isOpen message="m" confirmLabel="Delete" cancelLabel="Keep" confirmVariant="error"
      onConfirm={() => undefined} onCancel={() => undefined} />);
    const buttons = screen.getAllByRole("button").map((b) => b.textContent);
    expect(buttons.slice(-2)).toEqual(["Keep", "Delete"]);
    expect(screen.getByRole("button", { name: "Delete" }).className).toContain("btn-error");
  });
});
