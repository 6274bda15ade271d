import { fieldClass } from "../../../components/ui";
import { folderOptionLabel, foldersInTreeOrder } from "../../../lib/serverTree";
import { useAppStore } from "../../../store/appStore";
import { FieldBlock, noAssist, type SectionProps } from "./formParts";

export function NameSection({ form, errors, update, border }: SectionProps) {
  const folders = useAppStore((s) => s.folders);
  return (
    <>
      <FieldBlock id="server-folder" label="Folder (Optional)" hint="Choose a folder to organize your servers">
        <select
          id="server-folder"
          value={form.folderId ?? ""}
          onChange={(event) => update({ folderId: event.target.value || null })}
          className={`${fieldClass} whitespace-pre`}
        >
          <option value="">No Folder (Root)</option>
          {foldersInTreeOrder(folders).map(({ folder, depth }) => (
            <option key={folder.id} value={folder.id}>
              {folderOptionLabel(folder.name, depth)}
            </option>
          ))}
        </select>
      </FieldBlock>
      <FieldBlock id="server-name" label="Server Name *" error={errors.name}>
        <input
          id="server-name"
          data-autofocus
          {...noAssist}
          placeholder="My Production Server"
          value={form.name}
          onChange={(e) => update({ name: e.target.value })}
          className={`${fieldClass} ${border("name")}`}
        />
      </FieldBlock>
    </>
  );
}
