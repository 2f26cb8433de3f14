/** The pages' light and dark themes, in hsl so Chromium 102 (Qt 6.4's web view) draws them. */
import daisyui from "daisyui";

export default {
  content: ["./index.html", "./about.html", "./src/**/*.{ts,tsx}"],
  theme: { extend: {} },
  plugins: [daisyui],
  daisyui: {
    logs: false,
    themes: [
      {
        quillory: {
          "color-scheme": "light",
          "base-100": "hsl(40 70% 97%)", // lightest: page, dialogs, fields — very light warm cream
          "base-200": "hsl(38 60% 91%)", // middle: cards, the About box — light cream
          "base-300": "hsl(32 48% 78%)", // darkest: navigation bar, highlighted rows — light caramel
          "base-content": "hsl(8 52% 20%)", // dark reddish brown
          primary: "hsl(0 0% 4%)",
          "primary-content": "hsl(0 0% 100%)",
          secondary: "hsl(20 45% 12%)",
          "secondary-content": "hsl(32 48% 78%)",
          accent: "hsl(24 45% 32%)",
          "accent-content": "hsl(32 48% 82%)",
          neutral: "hsl(20 80% 37%)", // burnt orange, deep enough for cream text on it
          "neutral-content": "hsl(40 70% 96%)",
          info: "hsl(215 75% 38%)",
          success: "hsl(140 60% 26%)",
          warning: "hsl(43 96% 56%)",
          "warning-content": "hsl(28 60% 22%)",
          error: "hsl(4 72% 44%)", // brick red: as text on cream and under white text, readable
          "error-content": "hsl(0 0% 100%)",
          "--rounded-box": "1rem",
          "--rounded-btn": "0.5rem",
          "--rounded-badge": "1.9rem",
          "--border-btn": "2px",
          "--tab-border": "2px",
          "--btn-text-case": "none", // labels read as written
        },
      },
      {
        // The same warmth by lamplight: roasted browns with cream text, the burnt orange kept.
        "quillory-dark": {
          "color-scheme": "dark",
          "base-100": "hsl(20 22% 10%)", // page, dialogs, fields — dark roast
          "base-200": "hsl(20 20% 14%)", // cards
          "base-300": "hsl(22 22% 20%)", // navigation bar, highlighted rows — cocoa
          "base-content": "hsl(36 55% 89%)", // cream
          primary: "hsl(38 70% 90%)",
          "primary-content": "hsl(20 30% 9%)",
          secondary: "hsl(32 40% 72%)",
          "secondary-content": "hsl(20 30% 10%)",
          accent: "hsl(28 55% 62%)",
          "accent-content": "hsl(20 30% 10%)",
          neutral: "hsl(22 78% 60%)", // burnt orange, lit
          "neutral-content": "hsl(20 35% 9%)",
          info: "hsl(212 85% 72%)",
          success: "hsl(140 45% 58%)",
          warning: "hsl(43 96% 60%)",
          "warning-content": "hsl(28 60% 14%)",
          error: "hsl(4 86% 70%)",
          "error-content": "hsl(0 70% 14%)",
          "--rounded-box": "1rem",
          "--rounded-btn": "0.5rem",
          "--rounded-badge": "1.9rem",
          "--border-btn": "2px",
          "--tab-border": "2px",
          "--btn-text-case": "none",
        },
      },
    ],
  },
};
