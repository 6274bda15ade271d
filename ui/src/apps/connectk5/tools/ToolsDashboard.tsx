import { Wrench } from "lucide-react";
import { useState } from "react";
import { PasswordGeneratorTab } from "./PasswordGeneratorTab";
import { PortForwardingTab } from "./PortForwardingTab";
import { SshKeyGenTab } from "./SshKeyGenTab";

type Tool = "port-forwarding" | "ssh-keygen" | "password-gen";

export interface ToolsDashboardProps {
  sessionId: string;
  serverId: string;
  isLocal: boolean;
}

// Only the selected tool is mounted: leaving a tool forgets its keys, password and history.
export default function ToolsDashboard({ sessionId, serverId, isLocal }: ToolsDashboardProps) {
  const [tool, setTool] = useState<Tool>(isLocal ? "ssh-keygen" : "port-forwarding");
  const tools: { key: Tool; label: string }[] = [
    ...(isLocal ? [] : [{ key: "port-forwarding" as const, label: "Port Forwarding" }]),
    { key: "ssh-keygen", label: "SSH Key Gen" },
    { key: "password-gen", label: "Password Generator" },
  ];
  return (
    <div className="flex h-full flex-col overflow-hidden bg-secondary" aria-label="Tools">
      <header className="flex items-center gap-2 border-b border-default px-5 pt-4">
        <Wrench size={18} className="text-accent" />
        <h2 className="mr-6 text-base font-semibold">Tools</h2>
        <div role="tablist" className="flex gap-1">
          {tools.map((t) => (
            <button
              key={t.key}
              type="button"
              role="tab"
              aria-selected={tool === t.key}
              className={`-mb-px border-b-2 px-3 py-2.5 text-sm font-medium ${tool === t.key ? "border-accent text-accent" : "border-transparent text-secondary hover:text-primary"}`}
              onClick={() => setTool(t.key)}
            >
              {t.label}
            </button>
          ))}
        </div>
      </header>
      <div className="min-h-0 flex-1 overflow-auto p-5">
        {tool === "port-forwarding" && <PortForwardingTab sessionId={sessionId} serverId={serverId} />}
        {tool === "ssh-keygen" && <SshKeyGenTab />}
        {tool === "password-gen" && <PasswordGeneratorTab />}
      </div>
    </div>
  );
}
