import { Check, type LucideIcon } from "lucide-react";
import type { ReactNode } from "react";

export function Card({
  title,
  icon: Icon,
  aside,
  children,
}: {
  title: string;
  icon: LucideIcon;
  aside?: ReactNode;
  children: ReactNode;
}) {
  return (
    <section className="rounded-xl border border-default bg-primary p-4 shadow-theme-sm">
      <header className="mb-3 flex items-center gap-2 text-sm font-semibold text-primary">
        <Icon size={16} className="text-accent" />
        <span>{title}</span>
        {aside && <span className="ml-auto text-xs font-normal text-tertiary">{aside}</span>}
      </header>
      {children}
    </section>
  );
}

// A text field with an icon-only button beside it.
export function PathField({
  id,
  value,
  placeholder,
  onChange,
  button,
}: {
  id: string;
  value: string;
  placeholder: string;
  onChange: (value: string) => void;
  button: ReactNode;
}) {
  return (
    <div className="flex gap-2">
      <input
        id={id}
        className="input w-full px-3.5 py-2.5 text-sm"
        value={value}
        placeholder={placeholder}
        spellCheck={false}
        onChange={(e) => onChange(e.target.value)}
      />
      {button}
    </div>
  );
}

// What a finished run shows under the form.
export function DoneCard({ label, title, children }: { label: string; title: string; children: ReactNode }) {
  return (
    <section className="rounded-xl border border-default bg-primary p-5 text-center shadow-theme-sm" aria-label={label}>
      <div className="mx-auto mb-3 flex h-12 w-12 items-center justify-center rounded-full bg-green-500/15 text-green-600">
        <Check size={24} />
      </div>
      <h3 className="text-lg font-semibold">{title}</h3>
      {children}
    </section>
  );
}
