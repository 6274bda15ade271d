import { ShieldCheck } from "lucide-react";
import { SubAppPlaceholder } from "../SubAppPlaceholder";

export function ArksealApp() {
  return (
    <SubAppPlaceholder
      name="Arkseal-K5"
      icon={ShieldCheck}
      text="Seal files and folders into encrypted .enc.k5 archives with a recovery key, and open them again."
    />
  );
}
