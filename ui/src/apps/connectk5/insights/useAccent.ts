import { accentVariables } from "../../../lib/accent";
import { useAppStore } from "../../../store/appStore";

// The accent's main shade as a colour value, for SVG strokes that cannot read CSS variables everywhere.
export function useAccentColor(): string {
  const theme = useAppStore((s) => s.theme);
  const accent = useAppStore((s) => s.preferences.accentColor);
  return accentVariables(accent, theme)["--color-accent"];
}
