import { TriangleAlert } from "lucide-react";
import { fieldClass } from "../../../components/ui";
import { useAppStore } from "../../../store/appStore";
import { X11ForwardingChoice } from "../X11ForwardingChoice";
import { FieldBlock, noAssist, type SectionProps } from "./formParts";

function JumpHostField({ form, update, serverId }: SectionProps & { serverId?: string }) {
  const savedServers = useAppStore((s) => s.servers);
  const jumpChoices = savedServers.filter((s) => s.id !== serverId && (s.protocol ?? "ssh") === "ssh");
  return (
    <FieldBlock id="server-jump" label="Jump Host" hint="Connect through another saved server (like ProxyJump)">
      <select
        id="server-jump"
        value={form.jumpServerId ?? ""}
        onChange={(e) => update({ jumpServerId: e.target.value || null })}
        className={fieldClass}
      >
        <option value="">None (direct connection)</option>
        {form.jumpServerId && !jumpChoices.some((s) => s.id === form.jumpServerId) && (
          <option value={form.jumpServerId}>(no longer saved)</option>
        )}
        {jumpChoices.map((s) => (
          <option key={s.id} value={s.id}>
            {s.name} ({s.username}@{s.host}:{s.port})
          </option>
        ))}
      </select>
    </FieldBlock>
  );
}

// SSH only: the jump host, keep-alives, agent and X11 forwarding.
export function RouteSection(props: SectionProps & { serverId?: string }) {
  const { form, errors, update, border } = props;
  return (
    <>
      <h3 className="pt-2 text-sm font-semibold text-primary">Route and Keep-Alive</h3>
      <JumpHostField {...props} />
      <FieldBlock
        id="server-keepalive"
        label="Keep-Alive Interval (seconds)"
        error={errors.keepAliveInterval}
        hint="0 turns keep-alives off; a server silent for three intervals is taken as gone"
      >
        <input
          id="server-keepalive"
          type="number"
          min={0}
          max={86400}
          {...noAssist}
          value={form.keepAliveInterval}
          onChange={(e) => update({ keepAliveInterval: e.target.value === "" ? 0 : Number(e.target.value) })}
          className={`${fieldClass} ${border("keepAliveInterval")}`}
        />
      </FieldBlock>
      <label className="flex items-start gap-2 text-sm text-primary">
        <input
          id="server-agent-forwarding"
          type="checkbox"
          role="switch"
          checked={form.agentForwarding}
          onChange={(e) => update({ agentForwarding: e.target.checked })}
          className="mt-0.5"
        />
        <span>
          Forward SSH Agent
          <span
            className={`mt-0.5 flex items-start gap-1 text-xs ${form.agentForwarding ? "text-amber-600 dark:text-amber-400" : "text-tertiary"}`}
          >
            <TriangleAlert size={12} aria-hidden className="mt-0.5 shrink-0" />
            Anyone with root access on this server can use your agent's keys while you are connected. Turn it on only
            for servers you trust.
          </span>
        </span>
      </label>
      <FieldBlock id="server-x11-forwarding" label="X11 Forwarding">
        <X11ForwardingChoice
          id="server-x11-forwarding"
          value={form.x11Forwarding}
          onChange={(x11Forwarding) => update({ x11Forwarding })}
          className={fieldClass}
        />
      </FieldBlock>
    </>
  );
}
