import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { BrowserRouter, Route, Routes } from "react-router-dom";
import type { MouseEvent } from "react";
import { ToastContainer } from "react-toastify";
import "react-toastify/dist/ReactToastify.css";
import "./components/kit.css";
import { AppProvider } from "./app/AppContext";
import { FollowAppearance } from "./app/Appearance";
import { Layout } from "./app/Layout";
import { UpdateWatcher } from "./app/UpdateNotice";
import { defineMessage, LanguageProvider, useDirection, useIntl } from "./i18n";
import { LoginPage } from "./pages/LoginPage";
import { ProgressPage } from "./pages/ProgressPage";
import { SettingsPage } from "./pages/SettingsPage";
import { TopicsPage } from "./pages/TopicsPage";
import { WordBookPage } from "./pages/WordBookPage";

const title = defineMessage({ id: "main.windowTitle", defaultMessage: "Quillory", description: "The main window's title: the product's name" });

const closeToast = defineMessage({ id: "toast.close", defaultMessage: "close", description: "Accessible name of a toast's closing cross" });

/** The toasts' own closing cross, named in the page's language. */
function CloseToast({ closeToast: close, theme }: { closeToast: (event: MouseEvent<HTMLElement>) => void; theme: string }) {
  const intl = useIntl();
  return (
    <button type="button" className={`Toastify__close-button Toastify__close-button--${theme}`} aria-label={intl.formatMessage(closeToast)}
      onClick={(event) => {
        event.stopPropagation();
        close(event);
      }}>
      <svg aria-hidden="true" viewBox="0 0 14 16">
        <path fillRule="evenodd" d="M7.71 8.23l3.75 3.75-1.48 1.48-3.75-3.75-3.75 3.75L1 11.98l3.75-3.75L1 4.48 2.48 3l3.75 3.75L9.98 3l1.48 1.48-3.75 3.75z" />
      </svg>
    </button>
  );
}

/** Toasts in the corner where lines end: bottom right, bottom left in a right-to-left page. */
function Toasts() {
  const rtl = useDirection() === "rtl";
  return <ToastContainer position={rtl ? "bottom-left" : "bottom-right"} rtl={rtl} theme="dark" autoClose={3500} pauseOnHover pauseOnFocusLoss
    closeButton={CloseToast} />;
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
