import { RunTab } from "./RunTab";

// Worker-K5: commands and scripts run on many servers at once, each on its own SSH connection.
export function WorkerApp() {
  return (
    <div className="flex h-full w-full flex-col overflow-hidden" data-worker-app>
      <div className="flex items-center gap-6 border-b border-default px-6 pt-4">
        <h1 className="pb-3 text-xl font-bold">
          Worker<span className="text-accent">-K5</span>
        </h1>
      </div>
      <section aria-label="Run" className="min-h-0 flex-1">
        <RunTab />
      </section>
    </div>
  );
}
