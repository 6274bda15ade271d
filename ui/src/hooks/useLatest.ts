import { useLayoutEffect, useRef, type RefObject } from "react";

// The newest value of a prop or callback, for handlers that outlive one render (document listeners, an
// editor's commands). It is written after the render commits, so a handler never sees a render React dropped.
export function useLatest<T>(value: T): RefObject<T> {
  const ref = useRef(value);
  useLayoutEffect(() => {
    ref.current = value;
  });
  return ref;
}
