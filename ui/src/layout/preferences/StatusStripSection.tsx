import { useState } from "react";
import { fieldClass, labelClass } from "../../components/ui";
import { useAppStore } from "../../store/appStore";
import { choiceOf, type StripChoice, withServerChoice } from "../../lib/statusStripChoice";
import { Check2, type DraftPageProps } from "./parts";

const CHOICES: Record<StripChoice, string> = { default: "As the default", on: "Shown", off: "Hidden" };

// The status strip under SSH terminals: the default for all servers, and a server's own choice.
export function StatusStripSection({ draft, edit }: Pick<DraftPageProps, "draft" | "edit">) {
  const servers = useAppStore((s) => s.servers);
  const [serverId, setServerId] = useState("");
  const choose = (choice: StripChoice) =>
    edit({
      statusStripServers: withServerChoice(draft.statusStripServers, serverId, choice),
    });
  return (
    <section className="space-y-2 pt-2">
      <Check2
        label="Show a status strip under SSH terminals"
        checked={draft.statusStrip === true}
        onChange={(v) => edit({ statusStrip: v })}
      />
      <p className="text-xs text-tertiary">
        CPU, memory, the disk of /, network rates and the load, read every few seconds over the terminal&apos;s own
        connection while it is on screen. On a server whose commands fail, a small marker says why instead.
      </p>
      <div className="flex gap-2">
        <div className="flex-1">
          <label htmlFor="pref-strip-server" className={labelClass}>
            For one server
          </label>
          <select
            id="pref-strip-server"
            value={serverId}
            onChange={(e) => setServerId(e.target.value)}
            className={fieldClass}
          >
            <option value="">Choose a server</option>
            {servers.map((s) => (
              <option key={s.id} value={s.id}>
                {s.name}
                {choiceOf(draft.statusStripServers, s.id) === "default" ? "" : " (its own choice)"}
              </option>
            ))}
          </select>
        </div>
        <div className="flex-1">
          <label htmlFor="pref-strip-choice" className={labelClass}>
            Its status strip
          </label>
          <select
            id="pref-strip-choice"
            disabled={!serverId}
            value={serverId ? choiceOf(draft.statusStripServers, serverId) : "default"}
            onChange={(e) => choose(e.target.value as StripChoice)}
            className={fieldClass}
          >
            {Object.entries(CHOICES).map(([key, text]) => (
              <option key={key} value={key}>
                {text}
                {key === "default" ? ` (${draft.statusStrip === true ? "shown" : "hidden"})` : ""}
              </option>
            ))}
          </select>
        </div>
      </div>
    </section>
  );
}
