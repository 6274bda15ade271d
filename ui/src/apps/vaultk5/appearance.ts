import type { VaultProject } from "../../lib/contract/records";

export const PROJECT_ICONS = [
  "🧭",
  "🖥️",
  "🛰️",
  "🐳",
  "☸️",
  "🔐",
  "🌐",
  "🏗️",
  "🧪",
  "🏠",
  "🛠️",
  "📦",
  "🔥",
  "🧊",
  "🚀",
  "⚙️",
] as const;

export const PROJECT_COLORS = [
  "#cf9d52",
  "#8aa8c9",
  "#82a878",
  "#c1584a",
  "#b98acb",
  "#5fb8b0",
  "#d9b45a",
  "#8d90a0",
  "#e08e6d",
  "#6f9bd1",
] as const;

const HEX_COLOR = /^#[0-9a-fA-F]{6}$/;

export function projectIcon(project: Pick<VaultProject, "icon">): string {
  return project.icon || PROJECT_ICONS[0];
}

// The colour goes into styles with an alpha suffix appended, so only "#" and six hex digits are taken.
export function projectColor(project: Pick<VaultProject, "color">): string {
  return project.color && HEX_COLOR.test(project.color) ? project.color : PROJECT_COLORS[0];
}
