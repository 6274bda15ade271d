import { useEffect } from "react";
import { useAppStore } from "./store";

export default function App() {
  const { status, setupNeeded, boot } = useAppStore();

  useEffect(() => {
    void boot();
  }, [boot]);

  return (
    <main
      data-drag-region
      className="flex h-screen w-screen flex-col items-center justify-center gap-3 rounded-xl bg-slate-950 font-sans text-slate-100 select-none"
    >
      <img src="/logo.svg" alt="" className="h-20 w-20" draggable={false} />
      <h1 className="text-2xl font-semibold tracking-tight">K5-WorkSpace</h1>
      <p className="text-sm text-slate-400" data-testid="boot-status">
        {status === "loading" && "Loading..."}
        {status === "no-bridge" && "The desktop bridge is not available. Start K5-WorkSpace as a desktop application."}
        {status === "ready" && (setupNeeded ? "Welcome: no profile yet" : "Ready")}
      </p>
    </main>
  );
}
