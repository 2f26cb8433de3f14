/** The one light theme of the pages, in hsl so Chromium 102 (Qt 6.4's web view) draws it. */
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
          neutral: "hsl(20 80% 44%)", // burnt orange
          "neutral-content": "hsl(40 70% 96%)",
          info: "hsl(215 75% 38%)",
          success: "hsl(140 60% 26%)",
          warning: "hsl(43 96% 56%)",
          "warning-content": "hsl(28 60% 22%)",
          error: "hsl(4 86% 68%)",
          "error-content": "hsl(0 70% 22%)",
          "--rounded-box": "1rem",
          "--rounded-btn": "0.5rem",
          "--rounded-badge": "1.9rem",
          "--border-btn": "2px",
          "--tab-border": "2px",
          "--btn-text-case": "none", // labels read as written
        },
      },
    ],
  },
};
