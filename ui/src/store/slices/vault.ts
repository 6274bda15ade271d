import type { VaultWorkspace } from "../types";
import type { Slice } from "./slice";

// The vault's open project workspaces of the unlocked profile.
export interface VaultSlice {
  vaultWorkspaces: VaultWorkspace[];
  activeVaultWorkspaceId: string | null;
}

export const initialVault = (): VaultSlice => ({ vaultWorkspaces: [], activeVaultWorkspaceId: null });

export const vaultSlice: Slice<VaultSlice> = () => initialVault();
