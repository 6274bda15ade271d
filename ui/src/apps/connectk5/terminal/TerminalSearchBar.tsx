import { useState } from "react";
import { ChevronDown, ChevronUp, X } from "lucide-react";

interface Props {
  onFind: (text: string, backwards: boolean) => void;
  onClose: () => void;
}

const barButton = "rounded p-1 text-tertiary hover:bg-hover hover:text-primary disabled:opacity-40";

export function TerminalSearchBar({ onFind, onClose }: Props) {
  const [text, setText] = useState("");
  return (
    <div className="absolute top-2 right-12 z-10 w-80 rounded-lg border border-default bg-primary p-2 shadow-theme-lg">
      <div className="flex items-center gap-1">
        <input
          autoFocus
          aria-label="Search terminal output"
          placeholder="Search terminal output..."
          value={text}
          spellCheck={false}
          onChange={(event) => {
            setText(event.target.value);
            onFind(event.target.value, false);
          }}
          onKeyDown={(event) => {
            if (event.key === "Enter") {
              event.preventDefault();
              if (text) onFind(text, event.shiftKey);
            } else if (event.key === "Escape") {
              event.preventDefault();
              event.stopPropagation();
              onClose();
            }
          }}
          className="input min-w-0 flex-1 px-2 py-1 text-sm"
        />
        {text && (
          <button
            type="button"
            title="Clear"
            aria-label="Clear"
            className={barButton}
            onClick={() => {
              setText("");
              onFind("", false);
            }}
          >
            <X size={14} />
          </button>
        )}
        <button
          type="button"
          title="Previous match (Shift+Enter)"
          aria-label="Previous match"
          disabled={!text}
          className={barButton}
          onClick={() => onFind(text, true)}
        >
          <ChevronUp size={14} />
        </button>
        <button
          type="button"
          title="Next match (Enter)"
          aria-label="Next match"
          disabled={!text}
          className={barButton}
          onClick={() => onFind(text, false)}
        >
          <ChevronDown size={14} />
        </button>
        <button type="button" title="Close search" aria-label="Close search" className={barButton} onClick={onClose}>
          <X size={14} />
        </button>
      </div>
      <p className="mt-1 text-xs text-tertiary">{text ? "Press Enter to find next" : "Type to search"}</p>
    </div>
  );
}
