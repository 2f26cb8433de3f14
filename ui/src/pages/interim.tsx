// Plain stand-ins for the word book, settings and sign-in pages until the full pages replace them.
import { useEffect, useState, type FormEvent } from "react";
import { Link, useNavigate, useParams } from "react-router-dom";
import { toast } from "react-toastify";
import { Button, Input, Toggle } from "../components";
import { invoke } from "../shell";
import { useAppContext } from "../app/AppContext";

interface Word {
  id: number;
  word: string;
  meaning: string;
}

const report = (what: string) => (error: unknown) => console.error(`Failed to ${what}:`, error);

export function WordBookPage() {
  const { topicId } = useParams();
  const [words, setWords] = useState<Word[]>([]);
  useEffect(() => {
    invoke<Word[]>("get_words", { params: { topicId: Number(topicId), sortField: "word", sortDirection: "asc", search: null } })
      .then(setWords)
      .catch(report("load words"));
  }, [topicId]);
  return (
    <div className="flex flex-col gap-3">
      <Link className="link" to="/">Back to Words page</Link>
      <ul>{words.map((w) => <li key={w.id}>{w.word} — {w.meaning}</li>)}</ul>
    </div>
  );
}

export function SettingsPage() {
  const { userData, isUserLoggedIn, logout } = useAppContext();
  const [interval, setInterval] = useState("60");
  const [active, setActive] = useState(false);
  const [saved, setSaved] = useState(false);
  useEffect(() => {
    invoke<{ interval_minutes: number; is_active: boolean }>("get_settings")
      .then((s) => {
        setInterval(String(s.interval_minutes));
        setActive(s.is_active);
      })
      .catch(report("load settings"));
  }, []);
  const save = (event: FormEvent) => {
    event.preventDefault();
    invoke("update_settings", { intervalMinutes: Number(interval), isActive: active })
      .then(() => {
        setSaved(true);
        setTimeout(() => setSaved(false), 2000);
      })
      .catch(report("save settings"));
  };
  return (
    <div className="flex flex-col gap-6">
      <p>{isUserLoggedIn ? userData?.email : <Link className="link" to="/login">Log In</Link>}</p>
      {isUserLoggedIn && <Button type="button" variant="neutral" onClick={() => void logout().then(() => toast.success("Signed out"))}>Log Out</Button>}
      <form onSubmit={save} className="flex flex-col gap-3">
        <Input type="number" min={1} max={1440} step={1} required value={interval} label="Interval (minutes)"
          onChange={(e) => setInterval(e.target.value)} />
        <Toggle label="Receive Quillory pings" checked={active} onChange={(e) => setActive(e.target.checked)} />
        <Button type="submit" className="w-fit">{saved ? "Saved!" : "Save Settings"}</Button>
      </form>
      <p className="text-sm opacity-70">{__QUILLORY_VERSION__}</p>
    </div>
  );
}

export function LoginPage() {
  const { login } = useAppContext();
  const navigate = useNavigate();
  const submit = (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    const data = new FormData(event.currentTarget);
    login(String(data.get("email") ?? "").trim(), String(data.get("password") ?? "")).then((result) => {
      if (result.success) {
        toast.success("Signed in");
        navigate("/");
      } else {
        toast.error(result.message);
      }
    });
  };
  return (
    <form onSubmit={submit} className="flex flex-col gap-3">
      <Input name="email" type="email" placeholder="Email" required />
      <Input name="password" type="password" placeholder="Password" required />
      <Button type="submit" className="w-fit">Log In</Button>
    </form>
  );
}
