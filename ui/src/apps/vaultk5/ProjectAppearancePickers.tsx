import { labelClass } from "../../components/ui";
import { PROJECT_COLORS, PROJECT_ICONS } from "./appearance";
import { IconGlyph } from "./ProjectGlyph";

export function ProjectIconPicker({ icon, onPick }: { icon: string; onPick: (icon: string) => void }) {
  return (
    <fieldset>
      <legend className={labelClass}>Icon</legend>
      <div className="grid grid-cols-8 gap-2">
        {PROJECT_ICONS.map((choice) => (
          <button
            key={choice}
            type="button"
            aria-label={`Select icon ${choice}`}
            aria-pressed={choice === icon}
            onClick={() => onPick(choice)}
            className={`flex h-10 items-center justify-center rounded-lg border text-xl transition hover:bg-hover ${
              choice === icon ? "border-accent ring-2 ring-[var(--accent)]" : "border-default"
            }`}
          >
            <IconGlyph icon={choice} size={20} />
          </button>
        ))}
      </div>
    </fieldset>
  );
}

export function ProjectColorPicker({ color, onPick }: { color: string; onPick: (color: string) => void }) {
  return (
    <fieldset>
      <legend className={labelClass}>Color</legend>
      <div className="flex gap-2">
        {PROJECT_COLORS.map((choice) => (
          <button
            key={choice}
            type="button"
            aria-label={`Select color ${choice}`}
            aria-pressed={choice === color}
            onClick={() => onPick(choice)}
            style={{ backgroundColor: choice }}
            className={`h-8 w-8 rounded-md border-2 ${choice === color ? "border-[var(--text-primary)]" : "border-transparent"}`}
          />
        ))}
      </div>
    </fieldset>
  );
}
