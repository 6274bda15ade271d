import { Check, Minus, Moon, Plus, Sun } from "lucide-react";
import { labelClass, primaryButton, secondaryButton } from "../../components/ui";
import { ACCENT_COLORS, type Theme } from "../../lib/accent";
import type { AccentKey } from "../../lib/preferences";
import { preferenceZoom } from "../../lib/preferencesRules";
import { validZoom, zoomPercent } from "../../lib/zoom";
import { useAppStore } from "../../store/appStore";
import { Check2, PageHead } from "./parts";

function ThemeSection() {
  const theme = useAppStore((s) => s.theme);
  const themeButton = (value: Theme, label: string, Icon: typeof Sun) => (
    <button
      type="button"
      aria-pressed={theme === value}
      onClick={() => theme !== value && useAppStore.getState().toggleTheme()}
      className={`flex flex-1 items-center justify-center gap-2 rounded-xl border-2 px-4 py-3 text-sm font-medium ${
        theme === value ? "border-accent bg-accent-light text-accent" : "border-default text-secondary hover:bg-hover"
      }`}
    >
      <Icon size={18} /> {label}
    </button>
  );
  return (
    <section>
      <h4 className={labelClass}>Theme</h4>
      <div className="flex gap-3">
        {themeButton("light", "Light", Sun)}
        {themeButton("dark", "Dark", Moon)}
      </div>
    </section>
  );
}

function AccentSection() {
  const theme = useAppStore((s) => s.theme);
  const accentColor = useAppStore((s) => s.preferences.accentColor);
  return (
    <section>
      <h4 className={labelClass}>Accent Color</h4>
      <div className="flex flex-wrap gap-3">
        {(Object.keys(ACCENT_COLORS) as AccentKey[]).map((key) => {
          const colour = ACCENT_COLORS[key];
          return (
            <button
              key={key}
              type="button"
              title={colour.name}
              aria-label={`Select ${colour.name} accent color`}
              aria-pressed={accentColor === key}
              onClick={() => useAppStore.getState().setPreferences({ accentColor: key })}
              style={{ background: theme === "dark" ? colour.dark : colour.light }}
              className="flex h-12 w-12 items-center justify-center rounded-full text-white shadow-theme-sm"
            >
              {accentColor === key && <Check size={20} />}
            </button>
          );
        })}
      </div>
    </section>
  );
}

function ZoomSection() {
  const zoom = validZoom(useAppStore((s) => s.preferences.zoomLevel));
  const setZoom = (value: number) => {
    const { setPreferences, setZoomLevel } = useAppStore.getState();
    setPreferences({ zoomLevel: value });
    setZoomLevel(value);
  };
  return (
    <section>
      <h4 className={labelClass}>Default Zoom Level</h4>
      <div className="flex items-center gap-4">
        <button
          type="button"
          aria-label="Zoom Out"
          title="Zoom Out"
          disabled={zoom <= 0.5}
          onClick={() => setZoom(preferenceZoom(zoom, -1))}
          className={secondaryButton}
        >
          <Minus size={16} />
        </button>
        <div className="text-center">
          <div data-zoom-percent className="text-3xl font-bold text-accent">
            {zoomPercent(zoom)}%
          </div>
          <div className="text-xs text-tertiary">Zoom Level</div>
        </div>
        <button
          type="button"
          aria-label="Zoom In"
          title="Zoom In"
          disabled={zoom >= 2}
          onClick={() => setZoom(preferenceZoom(zoom, 1))}
          className={secondaryButton}
        >
          <Plus size={16} />
        </button>
        <button type="button" onClick={() => setZoom(1)} className={secondaryButton}>
          Reset to 100%
        </button>
      </div>
    </section>
  );
}

export function AppearancePage() {
  const screenReader = useAppStore((s) => s.preferences.terminalScreenReader === true);
  return (
    <div className="space-y-6">
      <PageHead title="Appearance" line="Customize the look and feel of the application" />
      <ThemeSection />
      <AccentSection />
      <ZoomSection />
      <section>
        <h4 className={labelClass}>Accessibility</h4>
        <Check2
          label="Screen reader support in terminals"
          checked={screenReader}
          onChange={(v) => useAppStore.getState().setPreferences({ terminalScreenReader: v })}
        />
        <p className="mt-1 text-xs text-tertiary">
          Terminals announce their output and let a screen reader read their lines; it costs some speed.
        </p>
      </section>
      <section>
        <h4 className={labelClass}>Preview</h4>
        <div className="flex gap-2">
          <button type="button" className={primaryButton}>
            Primary Button
          </button>
          <button type="button" className={secondaryButton}>
            Secondary
          </button>
          <button type="button" className="rounded-lg px-4 py-2.5 text-sm text-accent hover:bg-accent-light">
            Ghost
          </button>
        </div>
        <p className="mt-2 text-sm text-secondary">
          This is how your <span className="text-accent">accent color</span> will appear throughout the application.
        </p>
      </section>
    </div>
  );
}
