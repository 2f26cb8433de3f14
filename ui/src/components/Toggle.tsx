import type { InputHTMLAttributes } from "react";
import { toggleClasses } from "./classes";

export interface ToggleProps extends Omit<InputHTMLAttributes<HTMLInputElement>, "type"> {
  toggleSize?: string;
  variant?: string;
  label?: string;
  wrapperClassName?: string;
}

export function Toggle({ toggleSize, variant, label, wrapperClassName, className, ...rest }: ToggleProps) {
  // A switch to assistive technology, on or off as the box is checked.
  const input = <input role="switch" {...rest} type="checkbox" className={toggleClasses({ toggleSize, variant, className })} />;
  if (label) {
    return (
      <label className={`inline-flex w-fit cursor-pointer items-center gap-3 ${wrapperClassName ?? ""}`}>
        <span>{label}</span>
        {input}
      </label>
    );
  }
  return wrapperClassName ? <div className={wrapperClassName}>{input}</div> : input;
}
