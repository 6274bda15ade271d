import type { ReactNode } from "react";
import { ArrowLeft } from "lucide-react";

interface Props {
  icon: ReactNode;
  title: string;
  text: string;
  // Where the back arrow leads, named for its label; no arrow without it.
  back?: { label: string; onClick: () => void };
}

// The heading of a first-start form: an optional way back, the form's icon, title and one line on it.
export function SetupHeading({ icon, title, text, back }: Props) {
  return (
    <div className="flex items-start gap-3">
      {back && (
        <button
          type="button"
          onClick={back.onClick}
          aria-label={back.label}
          title={back.label}
          className="mt-0.5 rounded-lg p-1.5 text-tertiary transition hover:bg-hover hover:text-primary"
        >
          <ArrowLeft size={18} />
        </button>
      )}
      <div className="flex h-11 w-11 shrink-0 items-center justify-center rounded-xl bg-accent-light text-accent">
        {icon}
      </div>
      <div>
        <h1 className="text-xl font-semibold tracking-tight text-primary">{title}</h1>
        <p className="text-sm text-secondary">{text}</p>
      </div>
    </div>
  );
}
