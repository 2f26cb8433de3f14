import { useState, type FormEvent } from "react";
import { useNavigate } from "react-router-dom";
import { toast } from "react-toastify";
import { Button, Input } from "../components";
import { useAppContext } from "../app/AppContext";
import { links } from "../app/links";
import { openUrl } from "../shell";

/** Signs in to the account server; somebody already signed in is simply replaced. */
export function LoginPage() {
  const { login } = useAppContext();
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
      toast.success("Signed in");
      navigate("/");
    } else {
      toast.error(result.message);
    }
  };

  return (
    <div className="mx-auto flex w-full max-w-[32rem] flex-col gap-4">
      <h1 className="text-2xl font-bold">Log In</h1>
      <section className="card bg-base-200 shadow-sm">
        <div className="card-body gap-4 p-6">
          <h2 className="card-title">Account</h2>
          <form onSubmit={(event) => void submit(event)} className="flex flex-col gap-6">
            <Input type="email" name="email" label="Email" autoComplete="email" required value={email}
              onChange={(event) => setEmail(event.target.value)} className="max-w-none" />
            <Input type="password" name="password" label="Password" autoComplete="current-password" required value={password}
              onChange={(event) => setPassword(event.target.value)} className="max-w-none" />
            <Button type="submit" variant="primary" isLoading={submitting} className="w-fit">Log In</Button>
          </form>
          <p className="text-sm opacity-70">
            Don't have an account?{" "}
            <a href={links.signUp} className="link link-primary"
              onClick={(event) => {
                event.preventDefault();
                openUrl(links.signUp).catch(() => undefined);
              }}>
              Sign Up.
            </a>
          </p>
        </div>
      </section>
    </div>
  );
}
