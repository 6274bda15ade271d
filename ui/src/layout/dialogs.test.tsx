import { act } from "react";
import { createRoot } from "react-dom/client";
import { afterEach, describe, expect, it, vi } from "vitest";
import { ActivityPanel } from "./ActivityPanel";
import { ConfirmDialog } from "../components/ConfirmDialog";
import { Modal } from "../components/Modal";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const host = document.createElement("div");
document.body.appendChild(host);
const root = createRoot(host);
afterEach(async () => {
  await act(async () => root.render(null));
});

const render = (node: React.ReactNode) => act(async () => root.render(node));
const press = (key: string) =>
  act(
    async () =>
      void document.activeElement?.dispatchEvent(
        new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true }),
      ),
  );
const focused = () =>
  document.activeElement?.textContent ||
  document.activeElement?.getAttribute("aria-label") ||
  document.activeElement?.id;

describe("dialogs", () => {
  it("a close control in the header never takes the first focus", async () => {
    await render(
      <Modal onClose={() => {}}>
        <button type="button" aria-label="Close">
          x
        </button>
        <input id="first-field" />
      </Modal>,
    );
    expect(focused()).toBe("first-field");
  });

  it.each([
    ["danger", "Cancel"],
    ["warning", "Go"],
    ["info", "Go"],
  ] as const)("a %s confirmation starts on %s; Escape answers no", async (variant, start) => {
    const onConfirm = vi.fn();
    const onCancel = vi.fn();
    await render(
      <ConfirmDialog
        title="Sure?"
        message="Really"
        confirmText="Go"
        variant={variant}
        onConfirm={onConfirm}
        onCancel={onCancel}
      />,
    );
    expect(focused()).toBe(start);
    await press("Escape");
    expect(onCancel).toHaveBeenCalledTimes(1);
    expect(onConfirm).not.toHaveBeenCalled();
  });

  it("Escape closes the activity panel, but not when a dialog above it took the key", async () => {
    const onClose = vi.fn();
    await render(<ActivityPanel visible onClose={onClose} />);
    await press("Escape");
    expect(onClose).toHaveBeenCalledTimes(1);

    const closeDialog = vi.fn();
    await render(
      <>
        <ActivityPanel visible onClose={onClose} />
        <Modal onClose={closeDialog}>
          <button type="button">Inside</button>
        </Modal>
      </>,
    );
    await press("Escape");
    expect(closeDialog).toHaveBeenCalledTimes(1);
    expect(onClose).toHaveBeenCalledTimes(1);
  });
});
