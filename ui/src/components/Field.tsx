import type { InputHTMLAttributes, ReactNode, Ref } from "react";
import { fieldClass, labelClass } from "./ui";

interface FieldProps extends InputHTMLAttributes<HTMLInputElement> {
  id: string;
  label: ReactNode;
  ref?: Ref<HTMLInputElement>;
  // Shown under the input (a strength meter, a hint).
  children?: ReactNode;
}

// A labelled text input in the app's style.
export function Field({ id, label, ref, children, className = "", ...input }: FieldProps) {
  return (
    <div>
      <label htmlFor={id} className={labelClass}>
        {label}
      </label>
      <input id={id} ref={ref} className={`${fieldClass} ${className}`} {...input} />
      {children}
    </div>
  );
}
