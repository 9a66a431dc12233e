// The frame of the dashboard: header, navigation, notices and the view's place.
import { h } from "#dom";
import { icon } from "#svg";

export const NAV = [
  { view: "driver", icon: "driver", label: (t) => t("nav.driver") },
  { view: "vehicle", icon: "vehicle", label: (t) => t("nav.vehicle") },
  { view: "fleet", icon: "fleet", label: (t) => t("nav.fleet") },
  { view: "tools", icon: "tools", label: (t) => t("nav.tools") },
  { view: "settings", icon: "settings", label: (t) => t("nav.settings") },
];

export function buildShell(app, { view, onboarding }) {
  const t = app.t;
  const state = app.store.get();
  const header = h("header", { class: "bar" },
    h("span", { class: "brand", text: "QUORVELIN DDD" }),
    onboarding ? null : [
      app.has("tachoOpenFile") ? h("button", {
        class: "btn primary", attrs: { type: "button", "aria-keyshortcuts": "Control+O" },
        data: { action: "open-file" }, on: { click: () => app.actions.openFile() },
      }, icon("open"), h("span", { text: t("shell.openFile") })) : null,
      app.has("tachoReadCard") ? h("button", {
        class: "btn", attrs: { type: "button" }, data: { action: "read-card" },
        on: { click: () => app.actions.readCard() },
      }, icon("card"), h("span", { text: t("shell.readCard") })) : null,
      subjectLine(t, shownSubject(state)),
    ],
    h("span", { class: "spacer" }),
    h("button", {
      class: "btn icon-only", attrs: { type: "button", "aria-label": t("shell.help"), title: t("shell.help") },
      data: { action: "help" }, on: { click: () => app.actions.help() },
    }, icon("help")));

  const nav = onboarding ? null : h("nav", { class: "nav", attrs: { "aria-label": t("shell.navigation") } },
    h("ul", {}, NAV.map((item) => h("li", {}, h("button", {
      class: "nav-item", attrs: { type: "button", "aria-current": item.view === view ? "page" : false },
      data: { nav: item.view, action: `nav-${item.view}` },
      on: { click: () => app.go(item.view), keydown: (e) => navKeys(e) },
    }, icon(item.icon), h("span", { text: item.label(t) }))))),
    app.has("tachoQuitApp") ? h("button", {
      class: "nav-item quit", attrs: { type: "button" }, data: { action: "quit" },
      on: { click: () => app.actions.quit(), keydown: (e) => navKeys(e) },
    }, icon("quit"), h("span", { text: t("nav.quit") })) : null);

  const notices = h("div", { class: "notices", data: { region: "notices" } });
  const place = h("section", { class: "view", attrs: { "aria-labelledby": "view-title" }, data: { view, state: "ready" } });
  const toasts = h("div", { class: "toasts", attrs: { "aria-live": "polite" }, data: { region: "toasts" } });
  const main = h("main", { class: "main" }, notices, place);
  const root = h("div", { class: `shell${onboarding ? " onboarding" : ""}` }, header, nav, main, toasts);
  return { root, notices, place, toasts };
}

// What the view on screen shows: the driver of the driver view, the vehicle of the vehicle view,
// nothing in the other views. Read from the view's own state, so the header never names a
// subject that another view opened meanwhile.
export function shownSubject(state) {
  if (state.view === "driver") {
    const name = state.driver?.analysis?.driver;
    return name ? { kind: "driver", name } : null;
  }
  if (state.view === "vehicle") {
    const shown = state.vehicle?.shown;
    const name = shown ? shown.plate || shown.vin || "" : "";
    return name ? { kind: "vehicle", name } : null;
  }
  return null;
}

function subjectLine(t, subject) {
  if (!subject || !subject.name) return null;
  const label = subject.kind === "vehicle" ? t("shell.currentVehicle") : t("shell.currentDriver");
  return h("span", { class: "subject", data: { subject: subject.kind } },
    h("span", { class: "muted", text: label }), " ", h("strong", { text: subject.name }));
}

// Arrow keys, Home and End move between the navigation's buttons.
function navKeys(e) {
  const items = [...e.currentTarget.closest("nav").querySelectorAll("button.nav-item")];
  const at = items.indexOf(e.currentTarget);
  let next = -1;
  if (e.key === "ArrowDown" || e.key === "ArrowRight") next = (at + 1) % items.length;
  else if (e.key === "ArrowUp" || e.key === "ArrowLeft") next = (at - 1 + items.length) % items.length;
  else if (e.key === "Home") next = 0;
  else if (e.key === "End") next = items.length - 1;
  if (next < 0) return;
  e.preventDefault();
  items[next].focus();
}
