import { useEffect, useRef, type ReactNode } from "react";
import { useLatest } from "../hooks/useLatest";

// Open modals, innermost last: only the innermost one answers Escape and keeps the focus.
const openModals: object[] = [];

const FOCUSABLE =
  'button:not([disabled]), [href], input:not([disabled]), select:not([disabled]), textarea:not([disabled]), [tabindex]:not([tabindex="-1"])';

interface ModalProps {
  children: ReactNode;
  onClose: () => void;
  // Escape and a click on the backdrop close the dialog unless it is busy.
  dismissable?: boolean;
  // False for a question that pops up by itself: the second click of a double click that brought it up must
  // not answer it.
  closeOnBackdrop?: boolean;
  labelledBy?: string;
  className?: string;
  layer?: "dialog" | "top";
}

// A modal card over a dimmed backdrop; Tab and Shift+Tab stay inside it, and the one marked data-autofocus
// (else the first focusable element that is not a close control) takes the focus when it opens.
export function Modal({
  children,
  onClose,
  dismissable = true,
  closeOnBackdrop = true,
  labelledBy,
  className = "",
  layer = "dialog",
}: ModalProps) {
  const panel = useRef<HTMLDivElement>(null);
  const close = useLatest(onClose);
  const canDismiss = useLatest(dismissable);

  useEffect(() => {
    const node = panel.current;
    if (!node) return;
    // A close control never takes the first focus: Enter there would throw the dialog away.
    const preferred = node.querySelector<HTMLElement>("[data-autofocus]");
    const focusable = [...node.querySelectorAll<HTMLElement>(FOCUSABLE)];
    (preferred ?? focusable.find((el) => !el.getAttribute("aria-label")?.startsWith("Close")) ?? focusable[0])?.focus();

    const self = {};
    openModals.push(self);
    const onKeyDown = (event: KeyboardEvent) => {
      if (openModals[openModals.length - 1] !== self) return;
      if (event.key === "Escape") {
        event.preventDefault();
        event.stopPropagation();
        if (canDismiss.current) close.current();
        return;
      }
      if (event.key !== "Tab") return;
      const items = [...node.querySelectorAll<HTMLElement>(FOCUSABLE)];
      if (items.length === 0) return;
      const first = items[0];
      const last = items[items.length - 1];
      const inside = node.contains(document.activeElement);
      if (event.shiftKey && (document.activeElement === first || !inside)) {
        event.preventDefault();
        last.focus();
      } else if (!event.shiftKey && (document.activeElement === last || !inside)) {
        event.preventDefault();
        first.focus();
      }
    };
    document.addEventListener("keydown", onKeyDown, true);
    return () => {
      document.removeEventListener("keydown", onKeyDown, true);
      openModals.splice(openModals.indexOf(self), 1);
    };
  }, [close, canDismiss]);

  return (
    <div
      className={`fixed inset-0 ${layer === "top" ? "z-[70]" : "z-50"} flex animate-fade-in items-center justify-center bg-black/50 p-4 backdrop-blur-sm`}
      onMouseDown={(event) => {
        if (event.target === event.currentTarget && closeOnBackdrop && canDismiss.current) close.current();
      }}
    >
      <div
        ref={panel}
        role="dialog"
        aria-modal="true"
        aria-labelledby={labelledBy}
        className={`w-full animate-pop-in rounded-2xl border border-default bg-primary shadow-theme-lg ${className}`}
      >
        {children}
      </div>
    </div>
  );
}
