import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import "./components/kit.css";
import { AboutPage } from "./about/AboutPage";
import { FollowAppearance } from "./app/Appearance";
import { defineMessage, LanguageProvider } from "./i18n";

const title = defineMessage({ id: "about.windowTitle", defaultMessage: "About Quillory", description: "The About window's title, and the tooltip and name of the button opening it" });

// The web view shows no menu of its own in this window.
document.addEventListener("contextmenu", (event) => event.preventDefault());

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <FollowAppearance />
    <LanguageProvider title={title}>
      <AboutPage />
    </LanguageProvider>
  </StrictMode>,
);
