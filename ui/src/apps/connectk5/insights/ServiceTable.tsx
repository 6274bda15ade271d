import { Play, Power, PowerOff, RotateCw, Square, type LucideIcon } from "lucide-react";
import type { Service } from "../../../lib/contract/records";
import { serviceActions, serviceStateColor, type ServiceAction } from "./rules";

const ACTION_LOOK: Record<ServiceAction, { title: string; icon: LucideIcon }> = {
  start: { title: "Start", icon: Play },
  stop: { title: "Stop", icon: Square },
  restart: { title: "Restart", icon: RotateCw },
  enable: { title: "Enable", icon: Power },
  disable: { title: "Disable", icon: PowerOff },
};

function ServiceRow({
  service: s,
  busy,
  onAction,
}: {
  service: Service;
  busy: boolean;
  onAction: (action: ServiceAction) => void;
}) {
  return (
    <tr data-service={s.name} className="border-b border-default last:border-0">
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
                disabled={busy}
                className="rounded p-1 text-secondary hover:bg-hover disabled:opacity-40"
                onClick={() => onAction(action)}
              >
                <Icon size={14} />
              </button>
            );
          })}
        </div>
      </td>
    </tr>
  );
}

// The services shown, each with the actions its state allows; `unavailable` says why there are none.
export function ServiceTable({
  services,
  unavailable,
  busy,
  onAction,
}: {
  services: Service[];
  unavailable: string | null;
  busy: string | null;
  onAction: (action: ServiceAction, name: string) => void;
}) {
  return (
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
          {services.length === 0 ? (
            <tr>
              <td colSpan={5} className="px-3 py-6 text-center text-tertiary" data-services-empty>
                {unavailable ?? "No services found"}
              </td>
            </tr>
          ) : (
            services.map((s) => (
              <ServiceRow
                key={s.name}
                service={s}
                busy={busy === s.name}
                onAction={(action) => onAction(action, s.name)}
              />
            ))
          )}
        </tbody>
      </table>
    </div>
  );
}
