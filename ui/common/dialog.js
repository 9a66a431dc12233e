// Native modal dialogs: Escape closes them, and the focus goes back to where it was.
import { h } from "#dom";

// Opens a dialog and resolves with the value of the button that closed it ("" for Escape).
// content: nodes; actions: [{ value, label, primary }].
export function openDialog({ title, content = [], actions = [], name = "" }) {
  const before = document.activeElement;
  const heading = h("h2", { text: title, attrs: { id: `dlg-${name || "x"}-title` } });
  const buttons = actions.map((a) =>
    h("button", {
      class: a.primary ? "btn primary" : "btn", text: a.label,
      attrs: { type: "submit", value: a.value }, data: { action: `dialog-${a.value}` },
    }));
  const form = h("form", { attrs: { method: "dialog" } }, heading, h("div", { class: "dlg-body" }, content),
    h("div", { class: "dlg-actions" }, buttons));
  const dialog = h("dialog", { class: "dlg", attrs: { "aria-labelledby": heading.id }, data: { dialog: name } }, form);
  document.body.append(dialog);
  return new Promise((resolve) => {
    dialog.addEventListener("close", () => {
      const value = dialog.returnValue;
      dialog.remove();
      if (before && typeof before.focus === "function" && before.isConnected) before.focus();
      resolve(value);
    });
    dialog.showModal();
    (buttons.find((b) => b.classList.contains("primary")) ?? buttons[0])?.focus();
  });
}
