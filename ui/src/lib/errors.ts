// Command rejections are plain texts; anything else (a thrown Error on the page) gives its message. An
// operating-system error inside is worded as a sentence.
export function errorText(error: unknown): string {
  if (typeof error === "string") return plainErrorText(error);
  if (error instanceof Error) return plainErrorText(error.message);
  return String(error);
}

// Linux error numbers as a user reads them; the core words them as "Permission denied (os error 13)".
const OS_ERRORS: Record<number, string> = {
  1: "The operation is not permitted",
  2: "No such file or folder",
  5: "The disk or device could not be read or written",
  13: "Permission denied: you have no right to this file or folder",
  16: "The file or device is in use",
  17: "A file or folder of that name already exists",
  18: "It cannot be moved to another disk this way",
  20: "A part of the path is not a folder",
  21: "It is a folder, not a file",
  22: "The request was not valid",
  24: "Too many files are open",
  28: "The disk is full",
  30: "The disk is read-only",
  32: "The other side closed the connection",
  36: "The name is too long",
  39: "The folder is not empty",
  40: "The path has too many links in a row (a link may point to itself)",
  98: "The port is already in use by another program",
  99: "That address does not belong to this machine",
  101: "The network cannot be reached",
  103: "The connection was dropped",
  104: "The other side reset the connection",
  110: "The connection timed out",
  111: "The connection was refused: nothing is listening on that port",
  113: "The host cannot be reached",
  122: "The disk quota is used up",
};

// "IO error: " is the core's kind name for these; the sentence says enough without it.
const OS_ERROR =
  /(?:IO error: )?(?:([^:()\s][^:()]*?) \(os error (\d+)\)|Os \{ code: (\d+), kind: \w+, message: "([^"]*)" \})/g;

export function plainErrorText(text: string): string {
  return text.replace(OS_ERROR, (_all, message: string, code: string, debugCode: string, debugMessage: string) => {
    const known = OS_ERRORS[Number(code ?? debugCode)];
    return known ?? message ?? debugMessage;
  });
}
