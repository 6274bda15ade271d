export const later = () => import("../components/Sideways");
