import { useAppStore } from "../store/appStore";
export const Shell = useAppStore;
