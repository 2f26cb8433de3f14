// How the kit's named properties map onto the style sheet. Anything not listed falls back
// to the first value of its list.

export const sizes = ["md", "xs", "sm", "lg", "xl"] as const;
export const buttonVariants = ["primary", "neutral", "secondary", "accent", "info", "success", "warning", "error"] as const;
export const buttonStyles = ["default", "outline", "soft", "dash", "ghost", "link"] as const;
export const buttonShapes = ["default", "square", "circle", "wide", "block"] as const;
export const inputVariants = ["default", "primary", "secondary", "accent", "neutral", "info", "success", "warning", "error"] as const;
export const toggleSizes = ["md", "xs", "sm", "lg"] as const;
export const toggleVariants = ["primary", "default", "secondary", "accent", "neutral", "info", "success", "warning", "error"] as const;

export type Size = (typeof sizes)[number];

/** The value when it is one of the allowed ones, else the first allowed value. */
export function pick<T extends string>(allowed: readonly T[], value: unknown): T {
  return allowed.includes(value as T) ? (value as T) : allowed[0];
}

const join = (...parts: (string | false | undefined)[]) => parts.filter(Boolean).join(" ");

// Heights 1.5 to 3.5 rem, text 0.6875 to 1.375 rem; daisyUI's own minimum height is lifted.
const buttonSize: Record<Size, string> = {
  xs: "h-6 min-h-0 text-[0.6875rem]",
  sm: "h-8 min-h-0 text-[0.75rem]",
  md: "h-10 min-h-0 text-[0.875rem]",
  lg: "h-12 min-h-0 text-[1.125rem]",
  xl: "h-14 min-h-0 text-[1.375rem]",
};
// Side margins, except for the lone-icon shapes.
const buttonPadding: Record<Size, string> = { xs: "px-2", sm: "px-3", md: "px-4", lg: "px-5", xl: "px-6" };

export function buttonClasses(props: { size?: unknown; variant?: unknown; styleType?: unknown; shape?: unknown; className?: string }) {
  const size = pick(sizes, props.size);
  const variant = pick(buttonVariants, props.variant);
  const style = pick(buttonStyles, props.styleType);
  const shape = pick(buttonShapes, props.shape);
  const colour = style === "ghost" || style === "link" ? "" : `btn-${variant}`;
  return join(
    "btn",
    buttonSize[size],
    shape !== "square" && shape !== "circle" && buttonPadding[size],
    colour,
    style === "outline" && "btn-outline",
    style === "dash" && "btn-outline btn-dash",
    style === "soft" && "btn-soft",
    style === "ghost" && "btn-ghost",
    style === "link" && "btn-link",
    shape === "square" && "btn-square",
    shape === "circle" && "btn-circle",
    shape === "wide" && "btn-wide",
    shape === "block" && "btn-block",
    // Square and circular buttons are as wide as they are high.
    (shape === "square" || shape === "circle") && { xs: "w-6", sm: "w-8", md: "w-10", lg: "w-12", xl: "w-14" }[size],
    props.className,
  );
}

const inputSize: Record<Size, string> = {
  xs: "input-xs", sm: "input-sm", md: "h-10 text-[0.875rem]", lg: "input-lg", xl: "h-14 text-[1.375rem]",
};

export function inputClasses(props: { inputSize?: unknown; variant?: unknown; styleType?: unknown; error?: string; iconPosition?: unknown; hasIcon?: boolean; className?: string }) {
  const variant = props.error ? "error" : pick(inputVariants, props.variant);
  const ghost = pick(["default", "ghost"] as const, props.styleType) === "ghost";
  const iconSide = pick(["right", "left"] as const, props.iconPosition);
  // At most 20 rem wide unless the caller sets a width of its own.
  const callerSetsWidth = /(^|\s)(max-)?w-/.test(props.className ?? "");
  return join(
    "input w-full",
    !callerSetsWidth && "max-w-[20rem]",
    ghost ? "input-ghost" : "input-bordered",
    inputSize[pick(sizes, props.inputSize)],
    variant !== "default" && `input-${variant}`,
    // Mirrored in right-to-left pages, where the icon sits at the other side.
    props.hasIcon && (iconSide === "left" ? "pl-10 rtl:pl-4 rtl:pr-10" : "pr-10 rtl:pr-4 rtl:pl-10"),
    props.className,
  );
}

export function toggleClasses(props: { toggleSize?: unknown; variant?: unknown; className?: string }) {
  const size = pick(toggleSizes, props.toggleSize);
  const variant = pick(toggleVariants, props.variant);
  return join("toggle", size !== "md" && `toggle-${size}`, variant !== "default" && `toggle-${variant}`, props.className);
}
