import { useState } from "react";
import { readKey, STORAGE_KEYS, writeKey } from "../../lib/storage";
import { confirmAboveSetting } from "./runState";

// When a run is asked about first, as the user set it: above how many hosts and on which labels; kept for
// the next session as typed.
export function useConfirmSettings() {
  const [above, setAbove] = useState(() => confirmAboveSetting(readKey(STORAGE_KEYS.workerConfirmAbove)));
  const [labels, setLabels] = useState(() => readKey(STORAGE_KEYS.workerConfirmLabels) ?? "PROD");
  return {
    above,
    labels,
    typeAbove: (text: string) => {
      setAbove(Math.max(0, Number(text)));
      writeKey(STORAGE_KEYS.workerConfirmAbove, text);
    },
    typeLabels: (text: string) => {
      setLabels(text);
      writeKey(STORAGE_KEYS.workerConfirmLabels, text);
    },
  };
}

export type ConfirmSettings = ReturnType<typeof useConfirmSettings>;
