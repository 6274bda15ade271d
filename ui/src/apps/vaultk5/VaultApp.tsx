import { Vault } from "lucide-react";
import { SubAppPlaceholder } from "../SubAppPlaceholder";

export function VaultApp(_props: { onLock: () => void }) {
  return (
    <SubAppPlaceholder
      name="Vault-K5"
      icon={Vault}
      text="Keep project notes, credentials, SSH records, API keys and commands, encrypted under your master password."
    />
  );
}
