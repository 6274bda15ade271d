import { fieldClass, labelClass } from "../../components/ui";
import { CommandHistorySection } from "./CommandHistorySection";
import { Check2, PageHead, type DraftPageProps } from "./parts";
import { StatusStripSection } from "./StatusStripSection";

export function ConnectionsPage({ draft, edit }: DraftPageProps) {
  return (
    <div className="space-y-2">
      <PageHead
        title="Connections"
        line="What a double-click on a server opens, what happens when an SSH connection drops, the status strip under SSH terminals, and pastes into labelled servers"
      />
      <div>
        <label htmlFor="pref-double-click" className={labelClass}>
          A double-click on a server opens
        </label>
        <select
          id="pref-double-click"
          value={draft.serverDoubleClick}
          onChange={(e) => edit({ serverDoubleClick: e.target.value })}
          className={fieldClass}
        >
          <option value="terminal">A terminal</option>
          <option value="sftp">Its files</option>
          <option value="chooser">The choice of what to open</option>
        </select>
      </div>
      <Check2
        label="Reconnect dropped SSH terminals automatically"
        checked={draft.autoReconnect !== false}
        onChange={(v) => edit({ autoReconnect: v })}
      />
      <p className="text-xs text-tertiary">
        Tries again after 1 s, then waits twice as long each time, up to a minute; at once after a resume from suspend
        or when the network comes back. A terminal comes back in its folder, with the server&apos;s file panes and port
        forwards.
      </p>
      <StatusStripSection draft={draft} edit={edit} />
      <Check2
        label="Ask before pasting into a labelled server"
        checked={draft.confirmLabelledPaste === true}
        onChange={(v) => edit({ confirmLabelledPaste: v })}
      />
      <p className="text-xs text-tertiary">
        A paste into a terminal whose server or folder carries a label (&quot;PROD&quot;), also one broadcast to several
        terminals, names the labelled servers and waits for your answer. Typed keys go out as usual.
      </p>
      <CommandHistorySection />
    </div>
  );
}
