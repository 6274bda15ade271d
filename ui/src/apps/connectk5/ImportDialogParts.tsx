import type { ReactNode } from "react";

// The head of an import dialog: its icon, title and the source it reads.
export function ImportDialogHead({
  icon,
  titleId,
  title,
  source,
}: {
  icon: ReactNode;
  titleId: string;
  title: string;
  source: string;
}) {
  return (
    <div className="flex items-center gap-3 border-b border-default px-6 py-4">
      {icon}
      <div>
        <h2 id={titleId} className="text-base font-semibold text-primary">
          {title}
        </h2>
        <p className="break-all text-xs text-tertiary">{source}</p>
      </div>
    </div>
  );
}

// While the source is read: its failure, or that it is still being read.
export function ImportReadState({ failure, read }: { failure: string | null; read: boolean }) {
  if (failure)
    return (
      <p role="alert" className="text-sm text-red-500">
        {failure}
      </p>
    );
  return read ? null : <p className="text-sm text-tertiary">Reading…</p>;
}
