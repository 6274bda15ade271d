export const formatBytes = 1;
