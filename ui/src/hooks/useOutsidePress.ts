import { useEffect, useRef } from "react";

// A drop-down menu closes when the pointer goes down anywhere outside the element the returned ref is put on.
export function useOutsidePress<T extends HTMLElement>(open: boolean, setOpen: (open: boolean) => void) {
  const inside = useRef<T>(null);

  useEffect(() => {
    if (!open) return;
    const onPress = (event: MouseEvent) => {
      if (!inside.current?.contains(event.target as Node)) setOpen(false);
    };
    document.addEventListener("mousedown", onPress);
    return () => document.removeEventListener("mousedown", onPress);
  }, [open, setOpen]);

  return inside;
}
