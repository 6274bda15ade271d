import { SUB_APPS } from "../apps/subApps";
export const Login = SUB_APPS;
