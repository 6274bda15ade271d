import { useAppStore } from "../store/appStore";
export const reachesUp = useAppStore;
