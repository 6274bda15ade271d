import { formatBytes } from "../lib/format";
export const useAppStore = formatBytes;
