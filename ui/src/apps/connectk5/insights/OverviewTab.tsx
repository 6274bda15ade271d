import { Clock, Cpu, HardDrive, Network, Server, type LucideIcon } from "lucide-react";
import type { ReactNode } from "react";
import type { SystemInfo } from "../../../lib/contract/records";

function InfoCard({
  title,
  icon: Icon,
  accent,
  children,
}: {
  title: string;
  icon: LucideIcon;
  accent: string;
  children: ReactNode;
}) {
  return (
    <section className="rounded-lg border border-default bg-primary p-4" aria-label={title}>
      <h3 className="mb-2 flex items-center gap-2 text-sm font-semibold">
        <Icon size={16} style={{ color: accent }} /> {title}
      </h3>
      <dl className="grid grid-cols-[auto_1fr] gap-x-3 gap-y-1 text-sm">{children}</dl>
    </section>
  );
}

// Every value here comes from the remote host, so it is only ever a text node.
function Pair({ label, value, cut }: { label: string; value: ReactNode; cut?: string }) {
  return (
    <>
      <dt className="text-tertiary">{label}</dt>
      <dd className={`min-w-0 ${cut !== undefined ? "truncate" : "break-words"}`} title={cut}>
        {value}
      </dd>
    </>
  );
}

export function SystemInfoCards({ info, accent }: { info: SystemInfo; accent: string }) {
  return (
    <div className="grid grid-cols-1 gap-4 md:grid-cols-2 xl:grid-cols-3" aria-label="System information">
      <InfoCard title="System" icon={Server} accent={accent}>
        <Pair label="OS" value={info.os_version} />
        <Pair label="Hostname" value={info.hostname} />
        <Pair label="Architecture" value={info.architecture} />
        <Pair label="User" value={`${info.logged_in_user} (${info.user_group})`} />
      </InfoCard>
      <InfoCard title="CPU" icon={Cpu} accent={accent}>
        <Pair label="Model" value={info.cpu_model} />
        <Pair label="Cores" value={info.cpu_count} />
      </InfoCard>
      <InfoCard title="Memory" icon={HardDrive} accent={accent}>
        <Pair label="Total RAM" value={info.total_memory} />
        <Pair label="Total Swap" value={info.total_swap} />
      </InfoCard>
      <InfoCard title="Kernel" icon={Server} accent={accent}>
        <Pair label="Name" value={info.kernel_name} />
        <Pair label="Release" value={info.kernel_release} />
        <Pair label="Version" value={info.kernel_version} cut={info.kernel_version} />
      </InfoCard>
      <InfoCard title="Uptime" icon={Clock} accent={accent}>
        <Pair label="Boot Time" value={info.boot_time} />
        <Pair label="Uptime" value={info.uptime} />
      </InfoCard>
      <InfoCard title="Network Interfaces" icon={Network} accent={accent}>
        {info.network_interfaces.map((iface, i) => (
          <Pair key={`${i}-${iface.name}`} label={iface.name} value={iface.cidr} />
        ))}
      </InfoCard>
    </div>
  );
}
