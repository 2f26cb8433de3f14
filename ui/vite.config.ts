import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import react from "@vitejs/plugin-react";
import { defineConfig } from "vitest/config";
import { catalogues } from "./tools/catalogue-plugin.mjs";

// The product's identity has one home; the pages read it from there.
const identity = JSON.parse(readFileSync(resolve(__dirname, "../config/identity.json"), "utf8")) as {
  productName: string;
  version: string;
  identifier: string;
};

export default defineConfig({
  plugins: [
    // English, the source, is compiled into the code where it is written; no parser reaches the page.
    react({ babel: { plugins: [["formatjs", { ast: true }]] } }),
    catalogues({ pseudo: process.env.QUILLORY_PSEUDO_LANGUAGES === "1" }),
  ],
  resolve: {
    alias: [{ find: /^@formatjs\/icu-messageformat-parser$/, replacement: "@formatjs/icu-messageformat-parser/no-parser.js" }],
  },
  test: {
    environment: "jsdom",
    globals: true,
    include: ["src/**/*.test.{ts,tsx}"],
  },
  // The build renders the logo and favicon from the icon's SVG into this folder.
  publicDir: process.env.QUILLORY_PUBLIC_DIR ?? "public",
  define: {
    __QUILLORY_VERSION__: JSON.stringify(`v${identity.version}`),
  },
  server: { port: 1420, strictPort: true },
  build: {
    // The web view of Qt 6.4 is Chromium 102.
    target: "chrome102",
    outDir: process.env.QUILLORY_UI_OUT_DIR ?? "dist",
    emptyOutDir: true,
    rollupOptions: {
      input: {
        main: resolve(__dirname, "index.html"),
        about: resolve(__dirname, "about.html"),
      },
    },
  },
});
