export { Button } from "./Button";
export { Input } from "./Input";
export { Toggle } from "./Toggle";
export { Modal } from "./Modal";
export { ConfirmDialog } from "./ConfirmDialog";
