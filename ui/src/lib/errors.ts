// Command rejections are plain texts; anything else (a thrown Error on the page) gives its message.
export function errorText(error: unknown): string {
  if (typeof error === "string") return error;
  if (error instanceof Error) return error.message;
  return String(error);
}
