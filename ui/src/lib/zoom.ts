export const ZOOM_STEPS = [0.5, 0.67, 0.75, 0.8, 0.9, 1, 1.1, 1.25, 1.5, 1.75, 2, 2.5, 3] as const;
export const MIN_ZOOM = 0.5;
export const MAX_ZOOM = 3;

// Index of the first step not below the factor; past the last step it stays on the last.
function stepAtOrAbove(factor: number): number {
  const at = ZOOM_STEPS.findIndex((step) => step >= factor);
  return at < 0 ? ZOOM_STEPS.length - 1 : at;
}

export function zoomInFrom(factor: number): number {
  return ZOOM_STEPS[Math.min(stepAtOrAbove(factor) + 1, ZOOM_STEPS.length - 1)];
}

export function zoomOutFrom(factor: number): number {
  return ZOOM_STEPS[Math.max(stepAtOrAbove(factor) - 1, 0)];
}

export function clampZoom(factor: number): number {
  return Math.min(MAX_ZOOM, Math.max(MIN_ZOOM, factor));
}

export function zoomPercent(factor: number): number {
  return Math.round(factor * 100);
}

// A stored factor that is not a usable number counts as 1.
export function validZoom(value: unknown): number {
  return typeof value === "number" && Number.isFinite(value) && value > 0 ? value : 1;
}
