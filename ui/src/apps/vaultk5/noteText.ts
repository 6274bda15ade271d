// Note content may hold markup from earlier versions. It is only ever parsed into a document of its own
// (DOMParser): such a document loads nothing and runs nothing, so `<img onerror=...>` stays a dead string.

const HAS_TAG = /<[A-Za-z][\s\S]*>/;

function parsedText(markup: string): string {
  return new DOMParser().parseFromString(markup, "text/html").body.textContent ?? "";
}

// For the editor: line breaks and the ends of blocks become new lines, then the text content is taken.
export function markupToText(content: string): string {
  if (!HAS_TAG.test(content)) return content;
  const marked = content.replace(/<br\s*\/?>/gi, "\n").replace(/<\/(p|h[1-6]|div|li|tr)\s*>/gi, "\n");
  return parsedText(marked)
    .replace(/\n{3,}/g, "\n\n")
    .trim();
}

// For a card: the text content of the content read as markup.
export function plainText(content: string): string {
  return parsedText(content);
}
