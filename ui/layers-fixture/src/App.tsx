import { SUB_APPS } from "./apps/subApps";
import { Login } from "./screens/Login";
import { Shell } from "./layout/Shell";
export const App = [SUB_APPS, Login, Shell];
