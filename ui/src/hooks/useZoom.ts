import { useCallback, useLayoutEffect, useRef } from "react";
import { STORAGE_KEYS, writeKey } from "../lib/storage";
import { clampZoom, MAX_ZOOM, MIN_ZOOM, validZoom, zoomInFrom, zoomOutFrom, zoomPercent } from "../lib/zoom";
import { useAppStore } from "../store/appStore";

function currentZoom(): number {
  return validZoom(useAppStore.getState().preferences.zoomLevel);
}

function storeZoom(zoomLevel: number): void {
  useAppStore.getState().setPreferences({ zoomLevel });
}

// The page's own zoom: the root font size follows the preferences' factor, and every size is in rem.
export function useZoom() {
  const zoomLevel = validZoom(useAppStore((state) => state.preferences.zoomLevel));
  const mirrored = useRef(zoomLevel);

  useLayoutEffect(() => {
    document.documentElement.style.fontSize = `${16 * zoomLevel}px`;
    // The copy under its own key follows changes; loading the page is not one.
    if (mirrored.current !== zoomLevel) writeKey(STORAGE_KEYS.zoomLevel, String(zoomLevel));
    mirrored.current = zoomLevel;
  }, [zoomLevel]);

  const zoomIn = useCallback(() => {
    const next = zoomInFrom(currentZoom());
    if (next <= MAX_ZOOM) storeZoom(next);
  }, []);
  const zoomOut = useCallback(() => {
    const next = zoomOutFrom(currentZoom());
    if (next >= MIN_ZOOM) storeZoom(next);
  }, []);
  const resetZoom = useCallback(() => storeZoom(1), []);
  const setZoom = useCallback((value: number) => storeZoom(clampZoom(value)), []);

  return { zoomLevel, zoomIn, zoomOut, resetZoom, setZoom, zoomPercentage: zoomPercent(zoomLevel) };
}
