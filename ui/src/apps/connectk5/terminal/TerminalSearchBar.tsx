import { useEffect, useState } from "react";
import { ChevronDown, ChevronUp, X } from "lucide-react";
import type { ISearchResultChangeEvent, SearchAddon } from "@xterm/addon-search";

interface Props {
  // The terminal's search add-on, read when the bar opens and at each search.
  search: () => SearchAddon | null;
  onClose: () => void;
}

// Matches are marked so the add-on counts them (it counts only then); colours in the #RRGGBB it requires.
const OPTIONS = {
  caseSensitive: false,
  wholeWord: false,
  regex: false,
  decorations: {
    matchBackground: "#5a4a1f",
    matchOverviewRuler: "#d4a72c",
    activeMatchBackground: "#d4a72c",
    activeMatchColorOverviewRuler: "#f0c040",
  },
};

// "2 of 7" for the match shown; past the add-on's highlight limit it knows the count but not the place.
export function searchCountText(results: ISearchResultChangeEvent): string {
  if (results.resultCount === 0) return "No results";
  if (results.resultIndex < 0) return `${results.resultCount}+ results`;
  return `${results.resultIndex + 1} of ${results.resultCount}`;
}

const barButton = "rounded p-1 text-tertiary hover:bg-hover hover:text-primary disabled:opacity-40";

// The bar's search: each change of the text finds again; the add-on's count comes back as `results`.
export function useTerminalFind(searchAddon: () => SearchAddon | null) {
  const [results, setResults] = useState<ISearchResultChangeEvent | null>(null);
  useEffect(() => {
    const subscription = searchAddon()?.onDidChangeResults(setResults);
    return () => subscription?.dispose();
  }, [searchAddon]);

  const onFind = (query: string, backwards: boolean) => {
    const search = searchAddon();
    if (!search) return;
    if (!query) {
      search.clearDecorations();
      setResults(null);
    } else if (backwards) search.findPrevious(query, OPTIONS);
    else search.findNext(query, OPTIONS);
  };
  return { results, onFind };
}

function StepButtons({ text, onFind }: { text: string; onFind: (query: string, backwards: boolean) => void }) {
  return (
    <>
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
    </>
  );
}

export function TerminalSearchBar({ search: searchAddon, onClose }: Props) {
  const [text, setText] = useState("");
  const { results, onFind } = useTerminalFind(searchAddon);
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
        <StepButtons text={text} onFind={onFind} />
        {text && results && (
          <span data-search-count aria-live="polite" className="shrink-0 px-1 text-xs whitespace-nowrap text-secondary">
            {searchCountText(results)}
          </span>
        )}
        <button type="button" title="Close search" aria-label="Close search" className={barButton} onClick={onClose}>
          <X size={14} />
        </button>
      </div>
      <p className="mt-1 text-xs text-tertiary">{text ? "Press Enter to find next" : "Type to search"}</p>
    </div>
  );
}
