import {
  Compass,
  Construction,
  Cog,
  Container,
  Flame,
  FlaskConical,
  Globe,
  House,
  LockKeyhole,
  Monitor,
  Package,
  Rocket,
  Satellite,
  ShipWheel,
  Snowflake,
  Wrench,
  type LucideIcon,
} from "lucide-react";
import { projectIcon } from "./appearance";
import type { VaultProject } from "../../lib/contract/records";

// A project keeps its icon as the emoji it was chosen as; it is drawn from the bundled icon set, since a
// desktop without an emoji font shows emoji as empty boxes.
const GLYPHS: Record<string, LucideIcon> = {
  "🧭": Compass,
  "🖥️": Monitor,
  "🛰️": Satellite,
  "🐳": Container,
  "☸️": ShipWheel,
  "🔐": LockKeyhole,
  "🌐": Globe,
  "🏗️": Construction,
  "🧪": FlaskConical,
  "🏠": House,
  "🛠️": Wrench,
  "📦": Package,
  "🔥": Flame,
  "🧊": Snowflake,
  "🚀": Rocket,
  "⚙️": Cog,
};

// An icon this list does not know (one from elsewhere, say) is shown as the text it is.
export function IconGlyph({ icon, size }: { icon: string; size: number }) {
  const Glyph = GLYPHS[icon];
  return Glyph ? <Glyph size={size} aria-hidden data-icon={icon} /> : <span>{icon}</span>;
}

export function ProjectGlyph({ project, size }: { project: Pick<VaultProject, "icon">; size: number }) {
  return <IconGlyph icon={projectIcon(project)} size={size} />;
}
