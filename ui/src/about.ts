import "./style.css";
import { closeCurrentWindow } from "./shell";

document.addEventListener("contextmenu", (e) => e.preventDefault());

document.getElementById("root")!.innerHTML = `
  <div class="about">
    <header><img src="/quillory_logo_1024_square.png" alt="Quillory" /><h1>Quillory</h1></header>
    <p>${__QUILLORY_VERSION__.replace(/^v/, "")}</p>
    <button id="close" type="button">Close</button>
  </div>`;

document.getElementById("close")!.addEventListener("click", () => {
  closeCurrentWindow().catch(() => undefined);
});
