import { Clock, type LucideIcon } from "lucide-react";

export function ComingSoon({ name, icon: Icon }: { name: string; icon?: LucideIcon }) {
  return (
    <section aria-label={name} className="flex h-full w-full items-center justify-center bg-secondary p-8">
      <div className="flex max-w-lg flex-col items-center text-center">
        {Icon && (
          <div className="mb-6 flex h-24 w-24 items-center justify-center rounded-3xl bg-accent-light text-accent shadow-[0_0_40px_var(--color-accent-glow)]">
            <Icon size={48} />
          </div>
        )}
        <h1 className="text-4xl font-bold tracking-tight whitespace-pre-wrap text-primary">{name}</h1>
        <span className="mt-4 inline-flex items-center gap-1.5 rounded-full bg-accent-light px-3 py-1 text-sm font-medium text-accent">
          <Clock size={14} /> Coming Soon
        </span>
        <p className="mt-5 text-sm leading-relaxed text-secondary">
          This feature is currently under development. We're working hard to bring you an amazing experience.
        </p>
        <div className="mt-6 flex gap-2" aria-hidden>
          {[0, 150, 300].map((delay) => (
            <span
              key={delay}
              className="h-2 w-2 animate-pulse rounded-full bg-accent"
              style={{ animationDelay: `${delay}ms` }}
            />
          ))}
        </div>
        <p className="mt-6 text-xs text-tertiary">
          In the meantime, you can explore other features in the navigation bar above.
        </p>
      </div>
    </section>
  );
}
