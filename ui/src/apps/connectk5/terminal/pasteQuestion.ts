import type { Folder, Server } from "../../../lib/contract/records";
import { effectiveMarks } from "../../../lib/serverMarks";

// A terminal a paste would reach: the saved server it is on, if any (a local shell or an unsaved host has none).
export interface PasteTarget {
  name: string;
  server?: Pick<Server, "color" | "label" | "folderId">;
}

export interface PasteQuestion {
  title: string;
  message: string;
}

const lineCount = (text: string) => text.split(/\r\n|\r|\n/).filter(Boolean).length;
const multiLine = (text: string) => /[\r\n]/.test(text.replace(/[\r\n]+$/, ""));

// What to ask before a paste goes out, or null to send it at once. Several lines into several terminals would run
// in all of them at once; a labelled server ("PROD") is asked about when the user wants that.
export function pasteQuestion(
  text: string,
  targets: readonly PasteTarget[],
  folders: readonly Folder[],
  askLabelled: boolean,
): PasteQuestion | null {
  const count = targets.length;
  const broadcastLines = count > 1 && multiLine(text);
  const labelled = askLabelled
    ? [
        ...new Set(
          targets.flatMap((t) => {
            const { label } = effectiveMarks(t.server, folders);
            return label ? [`${t.name} (${label})`] : [];
          }),
        ),
      ]
    : [];
  if (labelled.length === 0) {
    if (!broadcastLines) return null;
    return { title: "Broadcast Paste", message: `Paste ${lineCount(text)} lines into ${count} terminals at once?` };
  }
  const names = labelled.join(", ");
  const message =
    count === 1
      ? `Paste into ${names}?`
      : `${broadcastLines ? `Paste ${lineCount(text)} lines into ${count} terminals at once` : `Paste into ${count} terminals`}, among them ${names}?`;
  return { title: "Paste into Labelled Server", message };
}
