import { useState } from "react";
import { Zap } from "lucide-react";
import { parseQuickConnect } from "../../lib/quickConnect";
import { useAppStore } from "../../store/appStore";
import { openSavedServer, savedServerFor } from "../../store/quickConnect";
import { QuickConnectDialog } from "./palette/QuickConnectDialog";

// Quick connect in the sidebar: an address that names a saved server opens a terminal on it with its own
// login; any other opens the quick-connect form filled in, for the user name and password it needs.
export function QuickConnectField() {
  const [text, setText] = useState("");
  const [form, setForm] = useState<string | null>(null);

  const submit = () => {
    const typed = text.trim();
    if (!typed) return;
    const parsed = parseQuickConnect(typed);
    const saved = parsed.ok ? savedServerFor(useAppStore.getState().servers, parsed.target) : undefined;
    if (!saved) return setForm(typed);
    setText("");
    void openSavedServer(saved);
  };

  return (
    <>
      <form
        className="flex items-center gap-1.5 border-b border-default px-2 py-1.5"
        onSubmit={(event) => {
          event.preventDefault();
          submit();
        }}
      >
        <Zap size={14} className="shrink-0 text-tertiary" aria-hidden />
        <input
          id="quick-connect-field"
          aria-label="Quick connect"
          placeholder="Quick connect: user@host:port"
          autoComplete="off"
          spellCheck={false}
          value={text}
          onChange={(event) => setText(event.target.value)}
          className="min-w-0 flex-1 rounded-md border border-default bg-primary px-2 py-1 font-mono text-xs text-primary"
        />
      </form>
      {form !== null && (
        <QuickConnectDialog
          initial={form}
          onClose={() => {
            setForm(null);
            setText("");
          }}
        />
      )}
    </>
  );
}
