import { useEffect, useState } from "react";
import { shell } from "../lib/bridge";

// The window's maximized state, read at start and after every resize; null while it could not be read.
export function useWindowMaximized(): boolean | null {
  const [maximized, setMaximized] = useState<boolean | null>(null);

  useEffect(() => {
    let live = true;
    shell.window.isMaximized().then(
      (value) => live && setMaximized(value === true),
      () => {},
    );
    const off = shell.window.onResized((size) => setMaximized(size.maximized === true));
    return () => {
      live = false;
      off();
    };
  }, []);

  return maximized;
}
