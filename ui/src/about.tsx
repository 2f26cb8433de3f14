import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import "./components/kit.css";
import { AboutPage } from "./about/AboutPage";
import { FollowAppearance } from "./app/Appearance";

// The web view shows no menu of its own in this window.
document.addEventListener("contextmenu", (event) => event.preventDefault());

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <FollowAppearance />
    <AboutPage />
  </StrictMode>,
);
