import { sealed } from "../arkseal/ArksealApp";
export const VaultApp = sealed;
