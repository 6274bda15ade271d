import type { LogEntry, LogLevel, Toast, ToastType } from "../types";
import type { Slice } from "./slice";

export interface ActivitySlice {
  logs: LogEntry[];
  addLog: (level: LogLevel, message: string) => void;
  clearLogs: () => void;
  toasts: Toast[];
  addToast: (type: ToastType, message: string, duration?: number) => void;
  removeToast: (id: string) => void;
}

export const initialActivity = (): Pick<ActivitySlice, "logs" | "toasts"> => ({ logs: [], toasts: [] });

const uniqueSuffix = () => `${Date.now()}-${Math.random()}`;

export const activitySlice: Slice<ActivitySlice> = (set) => ({
  ...initialActivity(),
  addLog: (level, message) =>
    set((state) => ({
      logs: [...state.logs, { id: `log-${uniqueSuffix()}`, timestamp: new Date(), level, message }],
    })),
  clearLogs: () => set({ logs: [] }),
  addToast: (type, message, duration = 5000) =>
    set((state) => ({ toasts: [...state.toasts, { id: `toast-${uniqueSuffix()}`, type, message, duration }] })),
  removeToast: (id) => set((state) => ({ toasts: state.toasts.filter((toast) => toast.id !== id) })),
});
