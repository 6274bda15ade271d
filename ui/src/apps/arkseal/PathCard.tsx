import type { LucideIcon } from "lucide-react";
import { secondaryButton } from "../../components/ui";
import { Card, PathField } from "./Card";

interface Props {
  title: string;
  icon: LucideIcon;
  id: string;
  value: string;
  placeholder: string;
  onChange: (value: string) => void;
  // The icon-only button beside the field: what it is called, its icon and what it does.
  action: { label: string; icon: LucideIcon; run: () => Promise<void> };
}

// A card holding one path (or key) field and the button that fills it.
export function PathCard({ title, icon, id, value, placeholder, onChange, action }: Props) {
  const ActionIcon = action.icon;
  return (
    <Card title={title} icon={icon}>
      <PathField
        id={id}
        value={value}
        placeholder={placeholder}
        onChange={onChange}
        button={
          <button
            type="button"
            aria-label={action.label}
            className={`${secondaryButton} px-3`}
            onClick={() => void action.run()}
          >
            <ActionIcon size={16} />
          </button>
        }
      />
    </Card>
  );
}
