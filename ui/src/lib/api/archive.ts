// Sealing files into ".enc.k5" containers and opening them again.
import { invoke } from "../bridge";
import type { ConflictChoice } from "../contract/commands";

export const archive = {
  // Answers the recovery key in its display form; it is shown once and kept nowhere.
  seal: (paths: string[], output: string | null) => invoke("encrypt_command", { paths, output }),
  open: (
    container: string,
    output: string | null,
    recoveryKey: string,
    conflicts: Record<string, ConflictChoice> = {},
  ) => invoke("decrypt_command", { container, output, recoveryKey, conflicts }),
  // The archive's files whose paths are already taken where it would be opened.
  conflicts: (container: string, output: string | null, recoveryKey: string) =>
    invoke("decrypt_conflicts", { container, output, recoveryKey }),
};
