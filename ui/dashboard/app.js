// The dashboard: one store, the shell around the current view, and the actions every view may
// use. Views are objects { title(app), render(app) → { state, nodes }, print?(app) }; the
// shell draws the view's heading and puts data-view and data-state on the view's section.
// The first view's code and texts come with the page; the other views' code and the rest of the
// texts come after it (see app.later), and a view opened before they have arrived waits for them.
import { createStore } from "#store";
import { createTexts, pageLanguage, chooseLanguage, ensureTexts, restTexts, keepDateMessagesInPageLanguage } from "#i18n";
import { call, available, OK, ERROR, UNAVAILABLE, DIALOG_FAILED } from "#call";
import { h, mount, pressGate } from "#dom";
import { openDialog } from "#dialog";
import { toast } from "#toast";
import { buildShell, shownSubject } from "#shell";
import { busyLine, errorBlock, actionButton } from "#states";
import { driverView } from "#driver";
import { updateNotices, checkForUpdate } from "#update";
import { differingFields } from "#settingsReply";
import { guardClose, confirmQuit } from "#closeGuard";

// The views after the first one: their heading (a text of the page's first part) and their code.
const LATER_VIEWS = {
  vehicle: { title: (t) => t("nav.vehicle"), load: () => import("#vehicle").then((m) => m.vehicleView) },
  fleet: { title: (t) => t("nav.fleet"), load: () => import("#fleet").then((m) => m.fleetView) },
  tools: { title: (t) => t("nav.tools"), load: () => import("#tools").then((m) => m.toolsView) },
  settings: { title: (t) => t("nav.settings"), load: () => import("#settings").then((m) => m.settingsView) },
  onboarding: { title: (t) => t("onb.title"), load: () => import("#onboarding").then((m) => m.onboardingView) },
};

// The heading of a view while it waits, from the texts the page comes with.
function waitingTitle(app, name) {
  return Object.hasOwn(LATER_VIEWS, name) ? LATER_VIEWS[name].title(app.t) : app.t("nav.driver");
}

export async function startDashboard({ table, lang, settings: readAtStart = null }) {
  performance.mark("dashboard:boot");
  const store = createStore({
    lang, settings: null, usage: null, update: null, opened: null, unsaved: {}, view: null,
  });
  let texts = createTexts(table, lang);
  let frame = null;
  let frameKey = "";
  let pending = false;
  const arrivals = new Map();

  const app = {
    store, table, drafts: {},
    t: (key, ...args) => texts.t(key, ...args),
    tp: (key, n, ...args) => texts.tp(key, n, ...args),
    fromGerman: (sentence) => texts.fromGerman(sentence),
    lang: () => texts.lang,
    has: (name) => available(name),
    call,
    // Code that comes after the first view: { state: "ready", module } once it and the rest of
    // the texts have arrived, else { state: "loading" } (the first ask starts the request, and
    // the view is drawn again when it has answered) or { state: "failed" }, which retry(name)
    // asks again. A request that failed before anyone waited for it is made again.
    later(name, load) {
      if (arrivals.get(name)?.state === "failed" && !arrivals.get(name).awaited) arrivals.delete(name);
      const entry = fetchLater(name, load);
      if (entry.state !== "ready") entry.awaited = true;
      return entry;
    },
    retry(name) {
      arrivals.delete(name);
      store.set({ arrivals: (store.get().arrivals ?? 0) + 1 });
    },
    settings: () => store.get().settings ?? {},
    unsaved: (field) => store.get().unsaved[field] === true,
    go(view) {
      if (store.get().view === view) return focusHeading();
      store.set({ view });
    },
    notify(text, kind = "info") {
      if (frame) toast(frame.toasts, text, { kind, closeLabel: app.t("shell.close") });
    },
    // Takes a setter's settings reply: the page draws from it, and each expected field whose
    // stored value differs from what was asked for is marked "not saved".
    applySettings(result, expect = {}) {
      // A setter's round trip, from its call to the view drawn from the reply (performance marks
      // that the benchmarks read).
      queueMicrotask(() => queueMicrotask(() => {
        if (performance.getEntriesByName("dashboard:setter", "mark").length) performance.measure("dashboard:setter", "dashboard:setter");
      }));
      const unsaved = { ...store.get().unsaved };
      const fields = Object.keys(expect);
      if (result.kind === OK && result.value && typeof result.value === "object") {
        const differing = differingFields(result.value, expect);
        for (const f of fields) if (differing.includes(f)) unsaved[f] = true; else delete unsaved[f];
        store.set({ settings: result.value, unsaved });
      } else if (result.kind !== UNAVAILABLE) {
        for (const f of fields) unsaved[f] = true;
        store.set({ unsaved });
      }
      return result;
    },
    markSaved(field, saved) {
      const unsaved = { ...store.get().unsaved };
      if (saved) delete unsaved[field]; else unsaved[field] = true;
      store.set({ unsaved });
    },
    async setLanguage(code) {
      const result = app.applySettings(await call("tachoSetUiLang", code), { uiLang: code });
      if (result.kind !== OK || result.value.uiLang !== code) return;
      await call("tachoSetLangChosen");
      const chosen = chooseLanguage(code, table.order);
      await ensureTexts(table, chosen);
      useLanguage(chosen);
    },
    actions: {
      async openFile() {
        const result = await call("tachoOpenFile");
        if (result.kind === OK && typeof result.value === "string") {
          store.set({ opened: { path: result.value, at: Date.now() } });
          app.go("driver");
        }
      },
      readCard() {
        store.set({ cardRequest: Date.now() });
        app.go("driver");
      },
      async quit() {
        if (await confirmQuit(app.t)) call("tachoQuitApp");
      },
      help: () => showHelp(app),
    },
  };

  // The rest of the texts, and the page's texts made again from them.
  const textsHere = () => restTexts(table).then(() => {
    if (texts.partial) texts = createTexts(table, texts.lang);
  });

  function fetchLater(name, load) {
    const known = arrivals.get(name);
    if (known) return known;
    const entry = { state: "loading" };
    arrivals.set(name, entry);
    Promise.all([load(), textsHere()])
      .then(([module]) => Object.assign(entry, { state: "ready", module }), () => { entry.state = "failed"; })
      .then(() => { if (entry.awaited) store.set({ arrivals: (store.get().arrivals ?? 0) + 1 }); });
    return entry;
  }

  // The view of that name: the driver view comes with the page; another one is drawn as waiting
  // for its code, or as failed with the action that asks again, until it has arrived.
  function viewNamed(name) {
    const later = Object.hasOwn(LATER_VIEWS, name) ? LATER_VIEWS[name] : null;
    if (later === null) return driverView;
    const code = app.later(name, later.load);
    if (code.state === "ready") return code.module;
    return waitingView(name, code);
  }

  // A view drawn as waiting for what it needs (`code`, an entry of app.later), or as failed with
  // the action that asks again.
  function waitingView(name, code, retryName = name) {
    return {
      title: () => waitingTitle(app, name),
      render: () => (code.state === "failed" ? {
        state: "error",
        nodes: [errorBlock(app, waitingTitle(app, name), { kind: ERROR, text: "" }),
          actionButton(app, { name: "redo", label: app.t("state.redo"), run: () => app.retry(retryName) })],
      } : { state: "loading", nodes: busyLine(app.t("state.loading")) }),
    };
  }

  function useLanguage(code) {
    texts = createTexts(table, code);
    document.documentElement.lang = code;
    store.set({ lang: code });
  }

  function focusHeading() {
    frame?.place.querySelector("#view-title")?.focus();
  }

  // A draw asked for during a press waits for its release, so the press's click reaches the
  // control it began on; changes meanwhile join that draw.
  let held = false;
  const pressing = pressGate(() => {
    if (!held) return;
    held = false;
    draw();
  });

  function draw() {
    if (pressing()) {
      held = true;
      return;
    }
    pending = false;
    const state = store.get();
    const view = viewNamed(state.view);
    const subject = shownSubject(state);
    const key = `${state.view}|${state.lang}|${subject?.kind}|${subject?.name}`;
    const viewChanged = frame === null || !frameKey.startsWith(`${state.view}|`);
    if (key !== frameKey) {
      const focusKey = document.activeElement?.dataset?.focus;
      frame = buildShell(app, { view: state.view, onboarding: state.view === "onboarding" });
      document.getElementById("dash").replaceChildren(frame.root);
      frameKey = key;
      drawView(view);
      if (viewChanged) focusHeading();
      else if (focusKey) frame.root.querySelector(`[data-focus="${CSS.escape(focusKey)}"]`)?.focus();
      return;
    }
    drawView(view);
  }

  function drawView(shown) {
    performance.mark("dashboard:render");
    let view = shown;
    const missed = texts.misses();
    let { state, nodes } = view.render(app);
    let title = view.title(app);
    if (texts.misses() !== missed) {
      // A text of this drawing is still on its way: the view waits for the rest of the texts.
      view = waitingView(app.store.get().view, app.later("texts", () => Promise.resolve(null)), "texts");
      ({ state, nodes } = view.render(app));
      title = view.title(app);
    }
    frame.place.dataset.state = state;
    // The heading keeps the focus it had when the view is drawn again (its code arrived).
    const heading = h("h1", { attrs: { id: "view-title", tabindex: "-1" }, data: { focus: "view-title" }, text: title });
    mount(frame.place, [heading, ...[nodes].flat()]);
    mount(frame.notices, updateNotices(app));
    performance.measure(`dashboard:render:${frame.place.dataset.view}`, { start: "dashboard:render", detail: state });
  }

  store.on(() => {
    if (pending) return;
    pending = true;
    queueMicrotask(draw);
  });

  // A failed dialog's sentence is said in the page language, so it waits for the rest of the
  // texts while they are away (and says that the step failed when they do not come).
  globalThis.addEventListener(DIALOG_FAILED, (e) => {
    const say = () => app.notify(app.fromGerman(e.detail), "error");
    if (!texts.partial) return say();
    textsHere().then(say, () => app.notify(app.t("state.failed"), "error"));
  });
  guardClose();
  keepDateMessagesInPageLanguage(document, app.t, app.lang);
  // The engine held a close of the window for a writing job: ask, and end only on "quit".
  globalThis.__onCloseHeld = () => app.actions.quit();

  // No drag and drop: the page never learns a path and no binding takes bytes, and a file
  // dropped on the window would otherwise replace the page.
  for (const type of ["dragover", "drop"]) document.addEventListener(type, (e) => e.preventDefault());

  document.addEventListener("keydown", (e) => {
    if (!(e.ctrlKey || e.metaKey) || e.altKey) return;
    const key = e.key.toLowerCase();
    if (key === "o" && store.get().view !== "onboarding") {
      e.preventDefault();
      app.actions.openFile();
    } else if (key === "p") {
      e.preventDefault();
      viewNamed(store.get().view).print?.(app);
    }
  });

  // The start page as served may be older than the settings (a reload), so the app decides what
  // to show from the settings the start step has just read (when it changed none), else reads
  // them again. The usage statistics' state is for the settings views only: the first view does
  // not wait for it.
  const asked = readAtStart ?? call("tachoGetSettings");
  const usageAsked = call("tachoUsage");
  // The other views' code and the rest of the texts travel while the program answers.
  for (const [name, { load }] of Object.entries(LATER_VIEWS)) fetchLater(name, load);
  const settings = await asked;
  performance.mark("dashboard:settings");
  const values = settings.kind === OK && settings.value && typeof settings.value === "object" ? settings.value : {};
  const code = pageLanguage(values, lang, table.order);
  if (code !== texts.lang) {
    await ensureTexts(table, code);
    texts = createTexts(table, code);
  }
  document.documentElement.lang = code;
  if (values.theme === "dark" || values.theme === "light") document.documentElement.dataset.theme = values.theme;
  document.getElementById("app").hidden = true;
  document.querySelector("header.top").hidden = true;
  document.getElementById("dash").hidden = false;
  store.set({
    lang: code, settings: values, view: values.onboardingDone === true ? "driver" : "onboarding",
  });
  usageAsked.then((usage) => store.set({ usage: usage.kind === OK ? usage.value : null, usageKnown: true }));
  await new Promise((resolve) => queueMicrotask(resolve));
  document.documentElement.dataset.ready = "dashboard";
  performance.measure("dashboard:boot", "dashboard:boot");
  checkForUpdate(app);
  return app;
}

function showHelp(app) {
  const t = app.t;
  const keys = [["Ctrl+O", t("help.keyOpen")], ["Ctrl+P", t("help.keyPrint")], ["Esc", t("help.keyEscape")],
    ["↑ ↓", t("help.keyNav")]];
  return openDialog({
    name: "help",
    title: t("help.title"),
    content: [
      h("p", { text: t("help.lead") }),
      h("dl", { class: "keys" }, keys.map(([k, v]) => [h("dt", {}, h("kbd", { text: k })), h("dd", { text: v })])),
      h("p", { class: "muted", text: t("help.more") }),
    ],
    actions: [{ value: "about", label: t("help.toAbout") }, { value: "close", label: t("shell.close"), primary: true }],
  }).then((value) => {
    if (value === "about") {
      app.store.set({ settingsTab: "about" });
      app.go("settings");
    }
  });
}
