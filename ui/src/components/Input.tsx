import { useId, type InputHTMLAttributes, type ReactNode } from "react";
import { inputClasses } from "./classes";

export interface InputProps extends InputHTMLAttributes<HTMLInputElement> {
  inputSize?: string;
  variant?: string;
  styleType?: string;
  icon?: ReactNode;
  iconPosition?: "left" | "right";
  label?: string;
  /** Shown below the field, laid over what follows; also turns the border to the error colour. */
  error?: string;
  wrapperClassName?: string;
}

export function Input({ inputSize, variant, styleType, icon, iconPosition = "right", label, error, wrapperClassName = "",
  className, ...rest }: InputProps) {
  // The group's title also names the field for assistive technology.
  const titleId = useId();
  const named = label && !rest["aria-label"] ? { "aria-labelledby": titleId } : {};
  const field = (
    <div className="relative">
      {icon && (
        <span className={`pointer-events-none absolute top-1/2 -translate-y-1/2 ${iconPosition === "left" ? "left-2 rtl:left-auto rtl:right-2" : "right-2 rtl:left-2 rtl:right-auto"}`}>
          {icon}
        </span>
      )}
      <input {...named} {...rest} className={inputClasses({ inputSize, variant, styleType, error, iconPosition, hasIcon: !!icon, className })} />
      {error && <p className="absolute start-0 top-full mt-1 text-xs text-error">{error}</p>}
    </div>
  );
  if (!label) return <div className={wrapperClassName}>{field}</div>;
  return (
    <fieldset className={`flex flex-col gap-1 ${wrapperClassName}`}>
      <legend id={titleId} className="mb-1 text-sm font-bold">{label}</legend>
      {field}
    </fieldset>
  );
}
