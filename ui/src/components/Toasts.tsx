import { useEffect } from "react";
import { CircleCheck, CircleX, Info, TriangleAlert, X } from "lucide-react";
import { useAppStore } from "../store/appStore";
import type { Toast, ToastType } from "../store/types";

const LOOK: Record<ToastType, { icon: typeof Info; tone: string }> = {
  success: {
    icon: CircleCheck,
    tone: "border-green-500/30 bg-green-50 text-green-800 dark:bg-green-950/80 dark:text-green-200",
  },
  error: { icon: CircleX, tone: "border-red-500/30 bg-red-50 text-red-800 dark:bg-red-950/80 dark:text-red-200" },
  warning: {
    icon: TriangleAlert,
    tone: "border-yellow-500/30 bg-yellow-50 text-yellow-800 dark:bg-yellow-950/80 dark:text-yellow-200",
  },
  info: { icon: Info, tone: "border-blue-500/30 bg-blue-50 text-blue-800 dark:bg-blue-950/80 dark:text-blue-200" },
};

function ToastItem({ toast }: { toast: Toast }) {
  const removeToast = useAppStore((state) => state.removeToast);
  useEffect(() => {
    if (toast.duration <= 0) return;
    const timer = window.setTimeout(() => removeToast(toast.id), toast.duration);
    return () => window.clearTimeout(timer);
  }, [toast.id, toast.duration, removeToast]);

  const { icon: Icon, tone } = LOOK[toast.type];
  return (
    <div
      role={toast.type === "error" ? "alert" : "status"}
      data-toast-type={toast.type}
      className={`pointer-events-none flex min-w-[18.75rem] max-w-md animate-slide-down items-start gap-3 rounded-xl border px-4 py-3 shadow-theme-lg backdrop-blur-md ${tone}`}
    >
      <Icon size={18} className="mt-0.5 shrink-0" />
      <p className="flex-1 text-sm break-words">{toast.message}</p>
      <button
        type="button"
        aria-label="Close notification"
        title="Close notification"
        onClick={() => removeToast(toast.id)}
        className="pointer-events-auto shrink-0 rounded p-0.5 opacity-60 hover:opacity-100"
      >
        <X size={16} />
      </button>
    </div>
  );
}

export function ToastArea() {
  const toasts = useAppStore((state) => state.toasts);
  // At the bottom right, away from the window controls; clicks pass through a toast to what it covers,
  // except on its own close button.
  return (
    <div className="pointer-events-none fixed bottom-4 right-4 z-[100] flex flex-col gap-2" aria-live="polite">
      {toasts.map((toast) => (
        <ToastItem key={toast.id} toast={toast} />
      ))}
    </div>
  );
}
