import { useState } from "react";
import { localFiles } from "../../lib/api/local";
import { shell } from "../../lib/bridge";
import { errorText } from "../../lib/errors";
import { parseSchemeFile, SchemeFileError } from "../../lib/schemeImport";
import { fitsSaved, withImported, type SchemeSettings } from "../../lib/terminalSchemes";

const FILTERS = [
  { name: "Colour schemes", extensions: ["itermcolors", "json", "yaml", "yml", "Xresources", "xrdb"] },
  { name: "All files", extensions: ["*"] },
];

async function readText(path: string): Promise<string> {
  const bytes = await localFiles.readBytes(path);
  try {
    return new TextDecoder("utf-8", { fatal: true }).decode(new Uint8Array(bytes));
  } catch {
    throw new SchemeFileError("The scheme file is not UTF-8 text");
  }
}

// The schemes a picked file holds, laid into `saved`; an unreadable file, or one that would not fit, changes
// nothing and says why.
export function useSchemeImport(saved: unknown, apply: (settings: SchemeSettings) => void) {
  const [error, setError] = useState<string | null>(null);
  const [imported, setImported] = useState<string[]>([]);

  const pick = async () => {
    const picked = await shell.dialog
      .open({ multiple: false, title: "Import a Terminal Colour Scheme", filters: FILTERS })
      .catch(() => null);
    const path = Array.isArray(picked) ? picked[0] : picked;
    if (!path) return;
    try {
      const schemes = parseSchemeFile(path, await readText(path));
      let settings = saved;
      const names: string[] = [];
      for (const scheme of schemes) {
        const next = withImported(settings, scheme);
        settings = next.settings;
        names.push(next.name);
      }
      if (!fitsSaved(settings as SchemeSettings))
        throw new SchemeFileError("No room for more imported schemes (4 KiB in all); remove one first");
      apply(settings as SchemeSettings);
      setImported(names);
      setError(null);
    } catch (e) {
      setError(e instanceof SchemeFileError ? e.message : `Failed to read the scheme file: ${errorText(e)}`);
      setImported([]);
    }
  };
  return { pick, error, imported };
}
