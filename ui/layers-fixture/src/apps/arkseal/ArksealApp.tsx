import { Shell } from "../../layout/Shell";
export const sealed = Shell;
