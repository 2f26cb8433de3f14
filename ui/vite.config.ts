import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import react from "@vitejs/plugin-react";
import { defineConfig } from "vitest/config";

// The product's identity has one home; the pages read it from there.
const identity = JSON.parse(readFileSync(resolve(__dirname, "../config/identity.json"), "utf8")) as {
  productName: string;
  version: string;
  identifier: string;
};

export default defineConfig({
  plugins: [react()],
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
