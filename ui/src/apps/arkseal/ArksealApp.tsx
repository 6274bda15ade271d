import { useLayoutEffect, useRef, useState } from "react";
import { DecryptTab } from "./DecryptTab";
import { EncryptTab } from "./EncryptTab";

type ArksealTab = "encrypt" | "decrypt";
const SEGMENTS: { key: ArksealTab; label: string }[] = [
  { key: "encrypt", label: "Encrypt" },
  { key: "decrypt", label: "Decrypt" },
];

// Both tabs stay mounted, so each keeps its fields and result while the other is shown.
export function ArksealApp() {
  const [tab, setTab] = useState<ArksealTab>("encrypt");
  const [highlight, setHighlight] = useState({ left: 0, width: 0 });
  const control = useRef<HTMLDivElement>(null);

  useLayoutEffect(() => {
    const selected = control.current?.querySelector<HTMLElement>(`[data-segment="${tab}"]`);
    if (selected) setHighlight({ left: selected.offsetLeft, width: selected.offsetWidth });
  }, [tab]);

  return (
    <div className="flex h-full w-full flex-col overflow-auto">
      <div className="mx-auto flex w-full max-w-2xl flex-col gap-5 p-6">
        <h1 className="text-2xl font-bold">
          Arkseal<span className="text-accent">-K5</span>
        </h1>
        <div ref={control} role="tablist" className="relative flex rounded-lg border border-default bg-tertiary p-1">
          <span
            aria-hidden
            className="absolute top-1 bottom-1 rounded-md bg-primary shadow-theme-sm transition-all"
            style={{ left: highlight.left, width: highlight.width }}
          />
          {SEGMENTS.map((segment) => (
            <button
              key={segment.key}
              type="button"
              role="tab"
              data-segment={segment.key}
              aria-selected={tab === segment.key}
              className={`relative z-10 flex-1 rounded-md px-4 py-2 text-sm font-medium ${tab === segment.key ? "text-accent" : "text-secondary"}`}
              onClick={() => setTab(segment.key)}
            >
              {segment.label}
            </button>
          ))}
        </div>
        <div hidden={tab !== "encrypt"}>
          <EncryptTab />
        </div>
        <div hidden={tab !== "decrypt"}>
          <DecryptTab />
        </div>
      </div>
    </div>
  );
}
