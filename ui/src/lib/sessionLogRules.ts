import type { SessionLogSettings } from "./contract/records";

// The session log form: what the fields hold as the user edits them, and the settings the core takes.

export interface SessionLogDraft {
  enabled: boolean;
  folder: string;
  nameTemplate: string;
  raw: boolean;
  timestamps: boolean;
  // Whole mebibytes; 0 never rotates.
  rotateMiB: string;
  keepFiles: string;
}

export const DEFAULT_TEMPLATE = "{server}_{date}_{time}.log";
const MIB = 1024 * 1024;

export function draftOf(settings: SessionLogSettings | null): SessionLogDraft {
  return {
    enabled: settings?.enabled ?? false,
    folder: settings?.folder ?? "",
    nameTemplate: settings?.nameTemplate ?? DEFAULT_TEMPLATE,
    raw: settings?.raw ?? false,
    timestamps: settings?.timestamps ?? false,
    rotateMiB: String(Math.round((settings?.maxBytes ?? 0) / MIB)),
    keepFiles: String(settings?.keepFiles ?? 5),
  };
}

const wholeIn = (text: string, max: number) => /^\d+$/.test(text.trim()) && Number(text) <= max;

// The first thing wrong with the draft, or the settings to save.
export function settingsOf(draft: SessionLogDraft): { error: string } | { settings: SessionLogSettings } {
  const folder = draft.folder.trim();
  const nameTemplate = draft.nameTemplate.trim();
  if (draft.enabled && !folder.startsWith("/")) return { error: "Choose the folder for the logs (a full path)" };
  if (!nameTemplate || nameTemplate.includes("/")) return { error: 'The file name must be a name without "/"' };
  if (!wholeIn(draft.rotateMiB, 1024 * 1024)) return { error: "The rotation size is a whole number of MiB" };
  if (!wholeIn(draft.keepFiles, 1000)) return { error: "Keep between 0 and 1000 rotated files" };
  return {
    settings: {
      enabled: draft.enabled,
      folder,
      nameTemplate,
      raw: draft.raw,
      timestamps: draft.timestamps,
      maxBytes: Number(draft.rotateMiB) * MIB,
      keepFiles: Number(draft.keepFiles),
    },
  };
}
