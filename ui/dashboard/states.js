// The states every view shares, drawn from a classified reply (see #call):
//   empty      what is missing and the one action that fixes it
//   busy       the button disabled and spinning at once, a live line with the counts
//   cancelled  the partial result under a banner
//   superseded dropped; null: nothing shown
//   stale      explained, with the action that asks again
//   error      a headline and the program's sentence in the page language
import { h } from "#dom";
import { icon } from "#svg";
import { OK, NULL, BUSY, SUPERSEDED, STALE, ERROR, REJECTED, UNAVAILABLE } from "#call";
import { dateTime } from "#format";

export function emptyState(app, { title, text, action }) {
  return h("div", { class: "state empty", data: { state: "empty" } },
    h("p", { class: "state-title", text: title }),
    text ? h("p", { class: "muted", text }) : null,
    action ? actionButton(app, action, { primary: true }) : null);
}

// A button of the page: data-action names it for tests and styles; an action whose program
// function the window lacks is left out.
export function actionButton(app, { name, label, run, needs, primary = false, busy = false, disabled = false, iconName, focus }) {
  if (needs && !app.has(needs)) return null;
  const button = h("button", {
    class: `btn${primary ? " primary" : ""}${busy ? " busy" : ""}`,
    attrs: { type: "button", disabled: busy || disabled, "aria-busy": busy ? "true" : false },
    data: { action: name, focus: focus ?? name },
    on: { click: () => run() },
  }, iconName ? icon(iconName) : null, h("span", { text: label }));
  return button;
}

// The live line of a running job.
export function busyLine(text) {
  return h("p", { class: "live", attrs: { "aria-live": "polite", role: "status" }, text });
}

// The text of a busy reply: a run that owns the folder, in this window or another program, is
// named with its program, process and start.
const HELD_RUNS = { export: "tools.tabExport", sort: "tools.tabSort", sync: "tools.tabSync", letter: "drv.letter", trash: "sort.trashTitle" };
export function busyReplyText(app, result) {
  const held = result?.value?.heldBy;
  if (!held || typeof held !== "object") return app.t("state.busy");
  const run = HELD_RUNS[held.run] ? app.t(HELD_RUNS[held.run]) : String(held.run ?? "?");
  const since = Number(held.since) > 0 ? dateTime(app.lang(), app.settings?.()?.clock, Number(held.since) * 1000) : "?";
  return app.t("state.folderHeld", run, String(held.program || "?"), String(held.pid ?? "?"), since);
}

export function busyReplyLine(app, result) {
  const line = busyLine(busyReplyText(app, result));
  if (result?.value?.heldBy) line.dataset.busy = "folder";
  return line;
}

export function cancelledBanner(app) {
  return h("div", { class: "banner warn", attrs: { role: "status" }, data: { banner: "cancelled" } },
    icon("warning"), h("span", { text: app.t("state.cancelled") }));
}

export function staleNote(app, redo) {
  return h("div", { class: "banner", attrs: { role: "status" }, data: { banner: "stale" } },
    h("span", { text: app.t("state.stale") }),
    redo ? actionButton(app, { name: "redo", label: app.t("state.redo"), run: redo }) : null);
}

export function errorBlock(app, headline, result) {
  const sentence = result.kind === REJECTED ? app.t("state.rejected")
    : result.text ? app.fromGerman(result.text) : app.t("state.failed");
  return h("div", { class: "banner error", attrs: { role: "alert" }, data: { banner: "error" } },
    icon("warning"), h("div", {}, h("strong", { text: headline }), h("p", { text: sentence })));
}

// The nodes for a reply: ok goes to the view's own drawing, the rest to the shared states.
export function replyNodes(app, result, { ok, headline, redo }) {
  switch (result.kind) {
    case OK: return ok(result.value);
    case BUSY: return busyLine(app.t("state.busy"));
    case STALE: return staleNote(app, redo);
    case ERROR:
    case REJECTED: return errorBlock(app, headline, result);
    case NULL:
    case SUPERSEDED:
    case UNAVAILABLE:
    default: return null;
  }
}

// Starts a fetch of a view once per app and key (views are drawn again on every change, and a
// reply that is still on its way must not be asked for twice).
const started = new WeakMap();
export function fetchOnce(app, key, fetch) {
  let keys = started.get(app);
  if (!keys) started.set(app, (keys = new Set()));
  if (keys.has(key)) return;
  keys.add(key);
  queueMicrotask(fetch);
}

// The view state a reply leaves ("ready", "error").
export function stateOf(result) {
  return result.kind === ERROR || result.kind === REJECTED ? "error" : "ready";
}

// A row of tabs: the chosen one under `storeKey` in the store, arrow keys move between them.
// `action` names the buttons' data-action where a view's tests or keys look for one.
export function tabStrip(app, tabs, current, storeKey, label, action) {
  const select = (id) => app.store.set({ [storeKey]: id });
  return h("div", { class: "tabs", attrs: { role: "tablist", "aria-label": label } },
    tabs.map((tab, i) => h("button", {
      class: "tab", text: tab.label(app.t),
      attrs: { type: "button", role: "tab", id: `tab-${tab.id}`, "aria-selected": tab.id === current ? "true" : "false", tabindex: tab.id === current ? "0" : "-1" },
      data: { action, tab: tab.id, focus: `tab-${tab.id}` },
      on: {
        click: () => select(tab.id),
        keydown: (e) => {
          const step = e.key === "ArrowRight" ? 1 : e.key === "ArrowLeft" ? -1 : 0;
          if (!step) return;
          e.preventDefault();
          const next = tabs[(i + step + tabs.length) % tabs.length].id;
          select(next);
          queueMicrotask(() => document.getElementById(`tab-${next}`)?.focus());
        },
      },
    })));
}
