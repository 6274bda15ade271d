import type { LucideIcon } from "lucide-react";

interface Props {
  name: string;
  icon: LucideIcon;
  text: string;
}

// The content slot of a sub-application whose screens are not in this build yet.
export function SubAppPlaceholder({ name, icon: Icon, text }: Props) {
  return (
    <section aria-label={name} className="flex h-full w-full items-center justify-center bg-secondary p-8">
      <div className="flex max-w-md flex-col items-center text-center">
        <div className="mb-5 flex h-20 w-20 items-center justify-center rounded-3xl border border-default bg-primary text-accent shadow-theme-md">
          <Icon size={40} />
        </div>
        <h1 className="text-2xl font-bold tracking-tight text-primary">{name}</h1>
        <p className="mt-2 text-sm leading-relaxed text-secondary">{text}</p>
      </div>
    </section>
  );
}
