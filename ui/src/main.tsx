import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { BrowserRouter, Route, Routes } from "react-router-dom";
import { ToastContainer } from "react-toastify";
import "react-toastify/dist/ReactToastify.css";
import "./components/kit.css";
import { AppProvider } from "./app/AppContext";
import { FollowAppearance } from "./app/Appearance";
import { Layout } from "./app/Layout";
import { UpdateWatcher } from "./app/UpdateNotice";
import { defineMessage, LanguageProvider, useDirection } from "./i18n";
import { LoginPage } from "./pages/LoginPage";
import { ProgressPage } from "./pages/ProgressPage";
import { SettingsPage } from "./pages/SettingsPage";
import { TopicsPage } from "./pages/TopicsPage";
import { WordBookPage } from "./pages/WordBookPage";

const title = defineMessage({ id: "main.windowTitle", defaultMessage: "Quillory", description: "The main window's title: the product's name" });

/** Toasts in the corner where lines end: bottom right, bottom left in a right-to-left page. */
function Toasts() {
  const rtl = useDirection() === "rtl";
  return <ToastContainer position={rtl ? "bottom-left" : "bottom-right"} rtl={rtl} theme="dark" autoClose={3500} pauseOnHover pauseOnFocusLoss />;
}

// The web view shows no menu of its own anywhere in the page.
document.addEventListener("contextmenu", (event) => event.preventDefault());

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <FollowAppearance />
    <LanguageProvider title={title}>
      <AppProvider>
        <BrowserRouter>
          <Routes>
            <Route element={<Layout />}>
              <Route path="/" element={<TopicsPage />} />
              <Route path="/wordbook/:topicId" element={<WordBookPage />} />
              <Route path="/progress" element={<ProgressPage />} />
              <Route path="/settings" element={<SettingsPage />} />
              <Route path="/login" element={<LoginPage />} />
            </Route>
          </Routes>
          <UpdateWatcher />
        </BrowserRouter>
        <Toasts />
      </AppProvider>
    </LanguageProvider>
  </StrictMode>,
);
