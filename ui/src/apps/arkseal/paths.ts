// The last component of a path written with "/" or "\", or the whole path when that is empty.
export function baseName(path: string): string {
  const last = path.split(/[/\\]/).pop() ?? "";
  return last || path;
}

// A dialog answers nothing, one path or a list of them.
export function pickedPaths(answer: string | string[] | null): string[] {
  if (answer === null) return [];
  return Array.isArray(answer) ? answer : [answer];
}

export const CONTAINER_FILTER = [{ name: "Arkseal", extensions: ["enc.k5"] }];
