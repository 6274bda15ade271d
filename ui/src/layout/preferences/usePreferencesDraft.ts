import { useEffect, useState } from "react";
import { externalEditor } from "../../lib/api/local";
import type { EditorType } from "../../lib/contract/records";
import { validatePreferences, type PreferenceErrors } from "../../lib/preferencesRules";
import { useAppStore } from "../../store/appStore";
import type { Draft } from "./parts";

// The settings dialog's working copy: edited by its pages, checked and saved together.
export function usePreferencesDraft() {
  const theme = useAppStore((s) => s.theme);
  const preferences = useAppStore((s) => s.preferences);
  const [draft, setDraft] = useState<Draft>({ ...preferences, theme });
  const [dirty, setDirty] = useState(false);
  const [errors, setErrors] = useState<PreferenceErrors>([]);

  // The working copy follows the store and the database; unsaved edits are dropped on any change there.
  const [basis, setBasis] = useState({ preferences, theme });
  if (basis.preferences !== preferences || basis.theme !== theme) {
    setBasis({ preferences, theme });
    setDraft({ ...preferences, theme });
    setDirty(false);
    setErrors([]);
  }
  useEffect(() => {
    let current = true;
    externalEditor
      .preferences()
      .then((p) => {
        if (!current) return;
        setDraft((d) => ({
          ...d,
          externalEditorEnabled: p.enabled,
          externalEditorType: p.editorType,
          externalEditorCustomCommand: p.customCommand ?? "",
          externalEditorAutoSync: p.autoSync,
        }));
      })
      .catch(() => {});
    return () => {
      current = false;
    };
  }, [preferences, theme]);

  const edit = (fields: Partial<Draft>) => {
    setDraft((d) => ({ ...d, ...fields }));
    setDirty(true);
    setErrors((list) => list.filter((e) => !(e.field in fields)));
  };

  // True when the draft was valid and saved.
  const save = () => {
    const found = validatePreferences(draft);
    setErrors(found);
    if (found.length > 0) return false;
    const { theme: draftTheme, ...rest } = draft;
    const store = useAppStore.getState();
    store.setPreferences(rest);
    if (draftTheme !== store.theme) store.toggleTheme();
    externalEditor
      .savePreferences({
        enabled: draft.externalEditorEnabled,
        editorType: draft.externalEditorType as EditorType,
        customCommand: draft.externalEditorCustomCommand.trim() ? draft.externalEditorCustomCommand : null,
        autoSync: draft.externalEditorAutoSync,
        cleanupOnClose: true,
      })
      .catch(() => {});
    setDirty(false);
    return true;
  };

  return { draft, dirty, errors, edit, save };
}
