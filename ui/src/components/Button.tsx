import type { ButtonHTMLAttributes, ReactNode } from "react";
import { buttonClasses } from "./classes";

export interface ButtonProps extends ButtonHTMLAttributes<HTMLButtonElement> {
  size?: string;
  variant?: string;
  styleType?: string;
  shape?: string;
  icon?: ReactNode;
  iconPosition?: "left" | "right";
  /** Disables the button; nothing else changes (no spinner). */
  isLoading?: boolean;
}

export function Button({ size, variant, styleType, shape, icon, iconPosition = "left", isLoading = false, disabled = false,
  className, children, ...rest }: ButtonProps) {
  return (
    <button {...rest} className={buttonClasses({ size, variant, styleType, shape, className })} disabled={disabled || isLoading}>
      {icon && iconPosition === "left" && icon}
      {children}
      {icon && iconPosition === "right" && icon}
    </button>
  );
}
