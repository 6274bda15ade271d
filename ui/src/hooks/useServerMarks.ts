import { effectiveMarks, type Marks } from "../lib/serverMarks";
import { useAppStore } from "../store/appStore";

// The colour and label a saved server shows with (its folder's when it has none); none for the local
// machine or a host that is not saved.
export function useServerMarks(serverId: string | undefined): Marks {
  const server = useAppStore((s) => s.servers.find((x) => x.id === serverId));
  const folders = useAppStore((s) => s.folders);
  return effectiveMarks(server, folders);
}
