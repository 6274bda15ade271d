import { Loader2, Play, Power, PowerOff, RefreshCw, RotateCw, Square, type LucideIcon } from "lucide-react";
import { useCallback, useEffect, useRef, useState } from "react";
import { Prompt } from "../../../components/Prompt";
import { dangerButton, secondaryButton } from "../../../components/ui";
import { insights } from "../../../lib/api/remote";
import type { Service } from "../../../lib/contract/records";
import { errorText } from "../../../lib/errors";
import { toast } from "../../../store/appStore";
import {
  CONFIRMED_ACTIONS,
  filterServices,
  serviceManagerMissing,
  serviceActions,
  serviceStateColor,
  type ServiceAction,
  type ServiceFilter,
} from "./rules";

const ACTION_LOOK: Record<ServiceAction, { title: string; icon: LucideIcon }> = {
  start: { title: "Start", icon: Play },
  stop: { title: "Stop", icon: Square },
  restart: { title: "Restart", icon: RotateCw },
  enable: { title: "Enable", icon: Power },
  disable: { title: "Disable", icon: PowerOff },
};
const FILTERS: { key: ServiceFilter; label: string }[] = [
  { key: "all", label: "All" },
  { key: "active", label: "Active" },
  { key: "inactive", label: "Inactive" },
  { key: "failed", label: "Failed" },
];
const RELOAD_AFTER_MS = 1000;

interface Props {
  sessionId: string;
  services: Service[];
  setServices: (list: Service[]) => void;
  accent: string;
}

export function ServicesTab({ sessionId, services, setServices, accent }: Props) {
  const [search, setSearch] = useState("");
  const [filter, setFilter] = useState<ServiceFilter>("all");
  const [busy, setBusy] = useState<string | null>(null);
  const empty = services.length === 0;
  const [loading, setLoading] = useState(empty);
  // Said in the table in place of "No services found": the host runs no service manager to ask.
  const [unavailable, setUnavailable] = useState<string | null>(null);
  const [confirming, setConfirming] = useState<{ action: ServiceAction; name: string } | null>(null);
  const reloadTimers = useRef<ReturnType<typeof setTimeout>[]>([]);

  const fetchList = useCallback(
    () =>
      insights
        .services(sessionId)
        // The table stays as it was, but an empty one must not pass for a host without services.
        .then(
          (list) => {
            setUnavailable(null);
            setServices(list);
          },
          (error) => {
            const text = errorText(error);
            const missing = serviceManagerMissing(text);
            if (missing) setUnavailable(missing);
            else toast("error", `Failed to load services: ${text}`);
          },
        )
        .finally(() => setLoading(false)),
    [sessionId, setServices],
  );
  const load = () => {
    setLoading(true);
    void fetchList();
  };

  // An empty table is loaded when shown; one already loaded is kept.
  useEffect(() => {
    if (empty) void fetchList();
  }, [empty, fetchList]);

  useEffect(() => {
    const timers = reloadTimers.current;
    return () => timers.forEach(clearTimeout);
  }, []);

  const run = async (action: ServiceAction, name: string) => {
    setBusy(name);
    try {
      await insights.serviceAction(sessionId, action, name);
      reloadTimers.current.push(setTimeout(() => void load(), RELOAD_AFTER_MS));
    } catch (e) {
      // The list is left as it was; the user learns why.
      toast("error", `Failed to ${action} service: ${errorText(e)}`);
    } finally {
      setBusy((current) => (current === name ? null : current));
    }
  };

  const ask = (action: ServiceAction, name: string) => {
    if (CONFIRMED_ACTIONS.includes(action)) setConfirming({ action, name });
    else void run(action, name);
  };

  const shown = filterServices(services, search, filter);
  return (
    <div className="flex flex-col gap-3">
      <div className="flex flex-wrap items-center gap-2">
        <input
          className="input min-w-48 flex-1 px-3 py-2 text-sm"
          placeholder="Search services..."
          value={search}
          onChange={(e) => setSearch(e.target.value)}
        />
        <button
          type="button"
          className={`${secondaryButton} px-3 py-2`}
          title="Refresh services"
          aria-label="Refresh services"
          onClick={() => void load()}
        >
          {loading ? <Loader2 size={14} className="animate-spin" /> : <RefreshCw size={14} />}
        </button>
        {FILTERS.map((f) => (
          <button
            key={f.key}
            type="button"
            aria-pressed={filter === f.key}
            className="rounded-md border border-default px-3 py-1.5 text-sm"
            style={filter === f.key ? { color: accent, borderColor: accent } : undefined}
            onClick={() => setFilter(f.key)}
          >
            {f.label}
          </button>
        ))}
      </div>
      <div className="overflow-auto rounded-lg border border-default bg-primary">
        <table className="w-full text-left text-sm" aria-label="Services">
          <thead className="border-b border-default text-xs text-tertiary">
            <tr>
              <th className="px-3 py-2">Service</th>
              <th className="px-3 py-2">State</th>
              <th className="hidden px-3 py-2 md:table-cell">Sub-State</th>
              <th className="hidden px-3 py-2 lg:table-cell">Description</th>
              <th className="px-3 py-2">Actions</th>
            </tr>
          </thead>
          <tbody>
            {shown.length === 0 ? (
              <tr>
                <td colSpan={5} className="px-3 py-6 text-center text-tertiary" data-services-empty>
                  {unavailable ?? "No services found"}
                </td>
              </tr>
            ) : (
              shown.map((s) => (
                <tr key={s.name} data-service={s.name} className="border-b border-default last:border-0">
                  <td className="px-3 py-1.5 font-mono">{s.name}</td>
                  <td className="px-3 py-1.5" data-state style={{ color: serviceStateColor(s.active_state) }}>
                    {s.active_state}
                  </td>
                  <td className="hidden px-3 py-1.5 md:table-cell">{s.sub_state}</td>
                  <td className="hidden px-3 py-1.5 lg:table-cell">{s.description}</td>
                  <td className="px-3 py-1.5">
                    <div className="flex gap-1">
                      {serviceActions(s.active_state).map((action) => {
                        const { title, icon: Icon } = ACTION_LOOK[action];
                        return (
                          <button
                            key={action}
                            type="button"
                            title={title}
                            aria-label={title}
                            disabled={busy === s.name}
                            className="rounded p-1 text-secondary hover:bg-hover disabled:opacity-40"
                            onClick={() => ask(action, s.name)}
                          >
                            <Icon size={14} />
                          </button>
                        );
                      })}
                    </div>
                  </td>
                </tr>
              ))
            )}
          </tbody>
        </table>
      </div>
      {confirming && (
        <Prompt
          titleId="service-confirm-title"
          title="Confirm Action"
          onCancel={() => setConfirming(null)}
          actions={
            <button
              type="button"
              className={dangerButton}
              onClick={() => {
                const c = confirming;
                setConfirming(null);
                void run(c.action, c.name);
              }}
            >
              Confirm
            </button>
          }
        >
          Are you sure you want to {confirming.action} the service <span className="font-mono">{confirming.name}</span>?
        </Prompt>
      )}
    </div>
  );
}
