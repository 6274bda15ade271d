// A sub-application's tabs under its title: each a button of role "tab", the chosen one underlined.
export function AppTabs<K extends string>({
  tabs,
  active,
  onSelect,
}: {
  tabs: readonly { key: K; label: string }[];
  active: K;
  onSelect: (key: K) => void;
}) {
  return (
    <div role="tablist" className="flex gap-1">
      {tabs.map((t) => (
        <button
          key={t.key}
          type="button"
          role="tab"
          data-tab={t.key}
          aria-selected={active === t.key}
          className={`border-b-2 px-3 pb-3 text-sm font-medium ${active === t.key ? "border-accent text-accent" : "border-transparent text-secondary hover:text-primary"}`}
          onClick={() => onSelect(t.key)}
        >
          {t.label}
        </button>
      ))}
    </div>
  );
}
