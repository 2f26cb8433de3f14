import { useState, type FormEvent, type ReactNode } from "react";
import { useNavigate } from "react-router-dom";
import { toast } from "react-toastify";
import { Button, Input } from "../components";
import { useAppContext } from "../app/AppContext";
import { links } from "../app/links";
import { defineMessages, t, useIntl } from "../i18n";
import { openUrl } from "../shell";

const m = defineMessages({
  signedIn: { id: "login.signedIn", defaultMessage: "Signed in", description: "Toast after signing in" },
  title: { id: "login.title", defaultMessage: "Log In", description: "The sign-in page's heading and its button" },
  account: { id: "login.account", defaultMessage: "Account", description: "Heading of the sign-in form" },
  email: { id: "login.email", defaultMessage: "Email", description: "Field: the account's e-mail address" },
  password: { id: "login.password", defaultMessage: "Password", description: "Field: the account's password" },
  noAccount: { id: "login.noAccount", defaultMessage: "Don't have an account? <link>Sign Up.</link>", description: "Below the sign-in form; the link opens the sign-up page in the browser" },
});

/** Signs in to the account server; somebody already signed in is simply replaced. */
export function LoginPage() {
  const { login } = useAppContext();
  const intl = useIntl();
  const navigate = useNavigate();
  const [email, setEmail] = useState("");
  const [password, setPassword] = useState("");
  const [submitting, setSubmitting] = useState(false);

  // Reached only when the form's own checks passed. The password is sent exactly as typed.
  const submit = async (event: FormEvent) => {
    event.preventDefault();
    const trimmedEmail = email.trim();
    if (!trimmedEmail || !password) return;
    setSubmitting(true);
    const result = await login(trimmedEmail, password);
    setSubmitting(false);
    if (result.success) {
      toast.success(t(m.signedIn));
      navigate("/");
    } else {
      toast.error(result.message);
    }
  };

  return (
    <div className="mx-auto flex w-full max-w-[32rem] flex-col gap-4">
      <h1 className="text-2xl font-bold">{intl.formatMessage(m.title)}</h1>
      <section className="card bg-base-200 shadow-sm">
        <div className="card-body gap-4 p-6">
          <h2 className="card-title">{intl.formatMessage(m.account)}</h2>
          <form onSubmit={(event) => void submit(event)} className="flex flex-col gap-6">
            <Input type="email" name="email" label={intl.formatMessage(m.email)} autoComplete="email" required value={email}
              onChange={(event) => setEmail(event.target.value)} className="max-w-none" />
            <Input type="password" name="password" label={intl.formatMessage(m.password)} autoComplete="current-password" required value={password}
              onChange={(event) => setPassword(event.target.value)} className="max-w-none" />
            <Button type="submit" variant="primary" isLoading={submitting} className="w-fit">{intl.formatMessage(m.title)}</Button>
          </form>
          <p className="text-sm opacity-70">
            {intl.formatMessage(m.noAccount, {
              link: (text: ReactNode[]) => (
                <a href={links.signUp} className="link link-primary"
                  onClick={(event) => {
                    event.preventDefault();
                    openUrl(links.signUp).catch(() => undefined);
                  }}>
                  {text}
                </a>
              ),
            })}
          </p>
        </div>
      </section>
    </div>
  );
}
