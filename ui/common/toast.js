// Short notices in a live region: they are read out, stay a few seconds and can be closed.
import { h } from "#dom";
import { icon } from "#svg";

export function toast(region, text, { kind = "info", closeLabel = "", ms = 6000 } = {}) {
  const close = h("button", { class: "toast-close", attrs: { type: "button", "aria-label": closeLabel } }, icon("close"));
  const item = h("div", { class: `toast ${kind}`, attrs: { role: kind === "error" ? "alert" : "status" } },
    h("span", { text }), close);
  const remove = () => item.remove();
  close.addEventListener("click", remove);
  region.append(item);
  if (ms > 0) setTimeout(remove, ms);
  return item;
}
