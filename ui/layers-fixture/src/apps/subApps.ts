import { VaultApp } from "./vault/VaultApp";
import { sealed } from "./arkseal/ArksealApp";
export const SUB_APPS = [VaultApp, sealed];
