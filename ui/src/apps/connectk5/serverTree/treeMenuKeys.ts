// The entry an arrow, Home or End moves to in a menu of `count` entries from `at` (-1: none focused);
// null for any other key.
export function menuKeyTarget(key: string, at: number, count: number): number | null {
  if (key === "Home") return 0;
  if (key === "End") return count - 1;
  if (key !== "ArrowDown" && key !== "ArrowUp") return null;
  return (at + (key === "ArrowDown" ? 1 : -1) + count) % count;
}
