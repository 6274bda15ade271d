import { useAppStore } from "../../../store/appStore";
import { statusColor, type StatusColor } from "./rules";

export function useStatusColor(): (name: StatusColor) => string {
  const theme = useAppStore((state) => state.theme);
  return (name) => statusColor(theme, name);
}
