const QUERIES: [className: string, query: string][] = [
  ["reduced-transparency", "(prefers-reduced-transparency: reduce)"],
  ["reduced-motion", "(prefers-reduced-motion: reduce)"],
  ["high-contrast", "(prefers-contrast: more)"],
];

// Mirrors the system's accessibility preferences as classes on the root element and keeps them current.
export function applyMediaClasses(root: HTMLElement = document.documentElement): void {
  if (typeof window.matchMedia !== "function") {
    root.classList.add("reduced-transparency", "reduced-motion");
    return;
  }
  for (const [className, query] of QUERIES) {
    const list = window.matchMedia(query);
    root.classList.toggle(className, list.matches);
    list.addEventListener?.("change", (event) => root.classList.toggle(className, event.matches));
  }
}
