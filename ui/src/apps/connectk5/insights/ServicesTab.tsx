import { Loader2, RefreshCw } from "lucide-react";
import { useState } from "react";
import { Prompt } from "../../../components/Prompt";
import { dangerButton, secondaryButton } from "../../../components/ui";
import type { Service } from "../../../lib/contract/records";
import { filterServices, type ServiceFilter } from "./rules";
import { ServiceTable } from "./ServiceTable";
import { useServices } from "./useServices";

const FILTERS: { key: ServiceFilter; label: string }[] = [
  { key: "all", label: "All" },
  { key: "active", label: "Active" },
  { key: "inactive", label: "Inactive" },
  { key: "failed", label: "Failed" },
];

interface Props {
  sessionId: string;
  services: Service[];
  setServices: (list: Service[]) => void;
  accent: string;
}

export function ServicesTab({ sessionId, services, setServices, accent }: Props) {
  const [search, setSearch] = useState("");
  const [filter, setFilter] = useState<ServiceFilter>("all");
  const { loading, unavailable, busy, confirming, load, ask, confirm, cancel } = useServices(
    sessionId,
    services,
    setServices,
  );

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
          onClick={load}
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
      <ServiceTable
        services={filterServices(services, search, filter)}
        unavailable={unavailable}
        busy={busy}
        onAction={ask}
      />
      {confirming && (
        <Prompt
          titleId="service-confirm-title"
          title="Confirm Action"
          onCancel={cancel}
          actions={
            <button type="button" className={dangerButton} onClick={confirm}>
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
