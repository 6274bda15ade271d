import { Shell } from "../layout/Shell";
export const Sideways = Shell;
