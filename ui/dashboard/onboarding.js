// The first run: the usage note, the company's country and clock, and the search for the
// folders that hold downloads. Shown while the settings say "onboardingDone" is false.
import { h, keyed } from "#dom";
import { icon } from "#svg";
import { OK, BUSY, ERROR, REJECTED, singleFlight } from "#call";
import { actionButton, busyLine, cancelledBanner, errorBlock, fetchOnce } from "#states";
import { COUNTRIES, mergeRows, presetChoice, applyArguments } from "#settingsModel";

// The version of the usage note this page shows; accepting stores it.
export const TOS_VERSION = 1;

const STEPS = ["tos", "company", "folders"];
const lists = new WeakMap();

function state(app) {
  return app.store.get().onb ?? null;
}

function patch(app, change) {
  app.store.set({ onb: { ...state(app), ...change } });
}

async function begin(app) {
  app.store.set({ onb: { step: "loading", rows: [], choice: new Map(), touched: new Set() } });
  const tos = await app.call("tachoTosVersion");
  const accepted = tos.kind === OK && Number(tos.value) >= TOS_VERSION;
  const s = app.settings();
  patch(app, { step: accepted ? "company" : "tos", country: s.companyCountry || "DE", clock: s.clockMode || "local" });
}

export const onboardingView = {
  title: (app) => app.t("onb.title"),
  render(app) {
    const s = state(app);
    if (s === null) {
      fetchOnce(app, "onboarding", () => begin(app));
      return { state: "busy", nodes: busyLine(app.t("state.loading")) };
    }
    if (s.step === "loading") return { state: "busy", nodes: busyLine(app.t("state.loading")) };
    const body = s.step === "tos" ? tosStep(app, s) : s.step === "company" ? companyStep(app, s)
      : s.step === "folders" ? foldersStep(app, s) : doneStep(app, s);
    const busy = s.searching || s.working;
    return {
      state: s.failed ? "error" : busy ? "busy" : "ready",
      nodes: [stepper(app, s.step), h("div", { class: "card wizard", data: { step: s.step } }, body)],
    };
  },
};

function stepper(app, step) {
  const labels = [app.t("onb.stepTos"), app.t("onb.stepCompany"), app.t("onb.stepFolders")];
  const at = STEPS.indexOf(step === "done" ? "folders" : step);
  return h("ol", { class: "stepper" }, labels.map((label, i) =>
    h("li", { class: i < at ? "done" : i === at ? "current" : "", attrs: { "aria-current": i === at ? "step" : false } },
      h("span", { class: "num", text: String(i + 1) }), h("span", { text: label }))));
}

function tosStep(app, s) {
  const t = app.t;
  return [
    h("h2", { text: t("onb.tosTitle") }),
    h("p", { text: t("onb.tosText1") }),
    h("p", { text: t("onb.tosText2") }),
    h("p", { class: "muted", text: t("onb.tosText3") }),
    s.failed ? h("p", { class: "unsaved", attrs: { role: "alert" }, text: t("state.notSaved") }) : null,
    h("div", { class: "actions" }, actionButton(app, {
      name: "accept-tos", label: t("onb.tosAccept"), primary: true, needs: "tachoAcceptTos", busy: s.working,
      run: async () => {
        patch(app, { working: true, failed: false });
        const r = await app.call("tachoAcceptTos", String(TOS_VERSION));
        const ok = r.kind === OK && Number(r.value) >= TOS_VERSION;
        patch(app, { working: false, failed: !ok, step: ok ? "company" : "tos" });
      },
    })),
  ];
}

function countryNames(app) {
  let names;
  try {
    names = new Intl.DisplayNames([app.lang(), "de"], { type: "region" });
  } catch {
    names = { of: (c) => c };
  }
  return COUNTRIES.map((code) => ({ code, name: names.of(code) ?? code }))
    .sort((a, b) => a.name.localeCompare(b.name, app.lang()));
}

export function countrySelect(app, value, onChange, focus) {
  return h("select", {
    attrs: { id: focus, "aria-describedby": `${focus}-hint` }, data: { focus, setting: "companyCountry" },
    on: { change: (e) => onChange(e.target.value) },
  },
  h("option", { attrs: { value: "none", selected: value === "" || value === "none" }, text: app.t("company.none") }),
  countryNames(app).map(({ code, name }) => h("option", { attrs: { value: code, selected: code === value }, text: name })));
}

export function clockChoice(app, value, onChange, name, legend = true) {
  const option = (mode, label, hint) => h("label", { class: "choice" },
    h("input", {
      attrs: { type: "radio", name, value: mode, checked: value === mode }, data: { focus: `${name}-${mode}`, setting: "clockMode" },
      on: { change: () => onChange(mode) },
    }),
    h("span", {}, h("span", { text: label }), h("small", { class: "muted", text: hint })));
  return h("fieldset", { class: "choices" }, h("legend", { class: legend ? "" : "visually-hidden", text: app.t("company.clock") }),
    option("local", app.t("company.clockLocal"), app.t("company.clockLocalHint")),
    option("utc", app.t("company.clockUtc"), app.t("company.clockUtcHint")));
}

function companyStep(app, s) {
  const t = app.t;
  return [
    h("h2", { text: t("onb.companyTitle") }),
    h("p", { class: "muted", text: t("onb.companyLead") }),
    h("div", { class: "field" },
      h("label", { attrs: { for: "onb-country" }, text: t("company.country") }),
      countrySelect(app, s.country, (country) => patch(app, { country }), "onb-country"),
      h("small", { class: "muted", attrs: { id: "onb-country-hint" }, text: t("company.countryHint") })),
    clockChoice(app, s.clock, (clock) => patch(app, { clock }), "onb-clock"),
    s.failed ? h("p", { class: "unsaved", attrs: { role: "alert" }, text: t("state.notSaved") }) : null,
    h("div", { class: "actions" }, actionButton(app, {
      name: "save-company", label: t("onb.next"), primary: true, needs: "tachoSetCompany", busy: s.working,
      run: async () => {
        patch(app, { working: true, failed: false });
        const country = s.country === "none" ? "" : s.country;
        const r = app.applySettings(await app.call("tachoSetCompany", s.country || "none", s.clock),
          { companyCountry: country, clockMode: s.clock });
        const ok = r.kind === OK && !app.unsaved("companyCountry") && !app.unsaved("clockMode");
        patch(app, { working: false, failed: !ok, step: ok ? "folders" : "company" });
        if (ok) startSearch(app, "");
      },
    })),
  ];
}

// Runs the folder search (all likely places for "", one folder otherwise); the rows arrive
// through __setupFolders while it runs and once more in the reply.
const searches = new WeakMap();

async function startSearch(app, path) {
  let run = searches.get(app);
  if (!run) {
    run = singleFlight();
    searches.set(app, run);
  }
  window.__setupFolders = (json) => {
    if (state(app)?.searching) takeRows(app, json?.rows, json?.folders);
  };
  if (run.running()) return;
  patch(app, { searching: true, cancelled: false, searchError: null, folders: 0, looking: path });
  const r = await run("tachoSetupFolders", path);
  if (r.kind === OK) takeRows(app, r.value.rows, null);
  patch(app, {
    searching: false, looking: "",
    cancelled: r.kind === OK && r.value.cancelled === true,
    searchError: r.kind === ERROR || r.kind === REJECTED ? r : r.kind === BUSY ? r : null,
  });
}

function takeRows(app, rows, folders) {
  const s = state(app);
  const merged = mergeRows(s.rows, Array.isArray(rows) ? rows : []);
  const choice = new Map(s.choice);
  for (const row of merged) if (!s.touched.has(row.path)) choice.set(row.path, presetChoice(row));
  patch(app, { rows: merged, choice, ...(Number.isFinite(folders) ? { folders } : {}) });
}

function choose(app, path, kind, on) {
  const s = state(app);
  const choice = new Map(s.choice);
  choice.set(path, { ...(choice.get(path) ?? { card: false, vu: false }), [kind]: on });
  const touched = new Set(s.touched).add(path);
  patch(app, { choice, touched });
}

function rowNodes(app, row, s) {
  const t = app.t;
  const c = s.choice.get(row.path) ?? { card: false, vu: false };
  const box = (kind, label) => h("label", { class: "check" },
    h("input", {
      attrs: { type: "checkbox", checked: c[kind] }, data: { focus: `${kind}:${row.path}`, choice: kind },
      on: { change: (e) => choose(app, row.path, kind, e.target.checked) },
    }), h("span", { text: label }));
  return [
    h("div", { class: "row-main" }, icon("folder"),
      h("div", {}, h("strong", { text: row.name || row.display || row.path }),
        h("div", { class: "muted path", text: row.display || row.path }),
        row.unreadable === true ? h("div", { class: "counts warn", data: { unreadable: "" }, text: t("onb.unreadable") })
        : h("div", { class: "counts", text: [
          app.tp("onb.files", Number(row.files) || 0),
          Number(row.cards) > 0 ? app.tp("onb.cards", Number(row.cards)) : "",
          Number(row.vehicles) > 0 ? app.tp("onb.vehicles", Number(row.vehicles)) : ""].filter(Boolean).join(" · ") }),
        unreadableSubfolders(app, row), unreadableFiles(app, row))),
    h("div", { class: "row-choice" }, box("card", t("onb.cardFolder")), box("vu", t("onb.vuFolder")),
      actionButton(app, {
        name: "look", label: t("onb.look"), needs: "tachoSetupFolders", focus: `look:${row.path}`,
        busy: s.searching && s.looking === row.path, disabled: s.searching,
        run: () => startSearch(app, row.path),
      })),
  ];
}

// The folders below a row the search could not open: their downloads are missing from its counts.
function unreadableSubfolders(app, row) {
  const folders = Array.isArray(row.unreadableFolders) ? row.unreadableFolders.filter((f) => typeof f === "string") : [];
  if (folders.length === 0) return null;
  return h("div", { class: "counts warn", data: { unreadableFolders: "" } },
    h("span", { text: app.t("onb.subfoldersUnreadable") }),
    h("ul", { class: "path" }, folders.map((folder) => h("li", { text: folder }))));
}

// The files below a row the search could not take (a name that is no valid text), each with
// what to do: they are missing from its counts until renamed.
function unreadableFiles(app, row) {
  const files = Array.isArray(row.unreadableFiles) ? row.unreadableFiles.filter((f) => typeof f === "string") : [];
  if (files.length === 0) return null;
  return h("ul", { class: "plain counts warn", data: { unreadableFiles: "" } },
    files.map((file) => h("li", { text: app.t("file.causeNameNotText") + file })));
}

function foldersStep(app, s) {
  const t = app.t;
  let list = lists.get(app);
  if (!list) {
    list = h("ul", { class: "rows", data: { list: "setup" } });
    lists.set(app, list);
  }
  keyed(list, s.rows, (row) => row.path, (row) => h("li", { class: "row" }, rowNodes(app, row, s)),
    (node, row) => node.replaceChildren(...rowNodes(app, row, s)));
  return [
    h("h2", { text: t("onb.foldersTitle") }),
    h("p", { class: "muted", text: t("onb.foldersLead") }),
    s.searching ? busyLine(app.tp("onb.searched", Number(s.folders) || 0)) : null,
    s.cancelled ? cancelledBanner(app) : null,
    s.searchError ? (s.searchError.kind === BUSY ? busyLine(t("state.busy"))
      : errorBlock(app, t("onb.searchFailed"), s.searchError)) : null,
    s.pickReason ? h("div", { class: "banner error", attrs: { role: "alert" }, data: { banner: "refused" } },
      icon("warning"), h("div", {}, h("strong", { text: t("onb.pickRefused") }),
        h("p", { data: { reason: "" }, text: app.fromGerman(s.pickReason) }),
        s.pickTooLarge ? h("p", { class: "muted", text: t("folders.tooLargeHint") }) : null)) : null,
    s.rows.length === 0 && !s.searching ? h("p", { class: "muted", data: { empty: "rows" }, text: t("onb.noRows") }) : null,
    list,
    h("div", { class: "actions" },
      s.searching ? actionButton(app, {
        name: "cancel-search", label: t("onb.cancel"), needs: "tachoSetupCancel",
        run: () => app.call("tachoSetupCancel"),
      }) : null,
      s.searching ? null : actionButton(app, {
        name: "search-again", label: t("onb.searchAgain"), needs: "tachoSetupFolders",
        run: () => startSearch(app, ""),
      }),
      actionButton(app, {
        name: "pick-folder", label: t("onb.addFolder"), needs: "tachoSetupPickFolder", iconName: "folder",
        run: async () => {
          const r = await app.call("tachoSetupPickFolder");
          if (r.kind === OK && r.value.ok === true) {
            patch(app, { pickReason: "", pickTooLarge: false });
            takeRows(app, [{ path: r.value.path, display: r.value.display, name: r.value.name, kind: "", files: 0, cards: 0, vehicles: 0 }], null);
            startSearch(app, r.value.path);
          } else if (r.kind === ERROR && r.text) {
            patch(app, { pickReason: r.text, pickTooLarge: r.value.tooLarge === true });
          }
        },
      }),
      h("span", { class: "spacer" }),
      actionButton(app, {
        name: "apply-folders", label: t("onb.apply"), primary: true, needs: "tachoSetupApply",
        busy: s.working, disabled: s.searching,
        run: async () => {
          patch(app, { working: true });
          const r = app.applySettings(await app.call("tachoSetupApply", ...applyArguments(s.rows, s.choice)));
          patch(app, { working: false, step: r.kind === OK ? "done" : "folders", applyError: r.kind === OK ? null : r });
        },
      })),
    s.applyError ? errorBlock(app, t("onb.applyFailed"), s.applyError) : null,
  ];
}

function doneStep(app, s) {
  const t = app.t;
  const settings = app.settings();
  const folderList = (paths) => (paths.length === 0 ? h("p", { class: "muted", text: t("onb.noneChosen") })
    : h("ul", { class: "plain" }, paths.map((p) => h("li", { class: "path", text: p }))));
  return [
    h("h2", { text: t("onb.doneTitle") }),
    h("h3", { text: t("folders.cardTitle") }), folderList(settings.cardRoots ?? []),
    h("h3", { text: t("folders.vuTitle") }), folderList(settings.vuRoots ?? []),
    s.failed ? h("p", { class: "unsaved", attrs: { role: "alert" }, text: t("state.notSaved") }) : null,
    h("div", { class: "actions" },
      actionButton(app, { name: "back-to-folders", label: t("onb.back"), run: () => patch(app, { step: "folders" }) }),
      h("span", { class: "spacer" }),
      actionButton(app, {
        name: "finish", label: t("onb.finish"), primary: true, needs: "tachoSetOnboardingDone", busy: s.working,
        run: async () => {
          patch(app, { working: true, failed: false });
          const r = app.applySettings(await app.call("tachoSetOnboardingDone", "1"), { onboardingDone: true });
          const ok = r.kind === OK && r.value.onboardingDone === true;
          patch(app, { working: false, failed: !ok });
          if (ok) app.go("driver");
        },
      })),
  ];
}
