// The fleet view: download deadlines, retention duties, the directory of every driver and
// vehicle, and the search for drivers' downloads, one tab each over the configured folders.
import { h } from "#dom";
import { icon } from "#svg";
import { OK, BUSY } from "#call";
import { number } from "#format";
import { actionButton, busyLine, emptyState, errorBlock, staleNote, cancelledBanner, fetchOnce, tabStrip } from "#states";
import { dataTable, tiles, factsBanner, unreadableFileList, setAsideFileList } from "#table";
import { nextSort, sortRows, filterByStatus, toggleChip, statusCounts } from "#tableModel";
import {
  DEADLINE_STATUSES, RETENTION_STATUSES, daysText, rowValue, scanFacts, retentionMonthsInput, retentionPeriod, rootStatusKey,
  walkFacts, directoryProgressLine, dayOf,
} from "#fleetModel";
import { part, patchPart, runJob, jobState, jobCard, viewState, progressBar } from "#jobs";
import { openVehiclePath } from "#vehicle";

const TABS = [
  { id: "deadlines", label: (t) => t("fleet.tabDeadlines") },
  { id: "retention", label: (t) => t("fleet.tabRetention") },
  { id: "directory", label: (t) => t("fleet.tabDirectory") },
  { id: "search", label: (t) => t("fleet.tabSearch") },
];

export function hasFolders(app) {
  const s = app.settings();
  return (s.cardRoots ?? []).length > 0 || (s.vuRoots ?? []).length > 0;
}

export function foldersAction(app) {
  return {
    name: "to-folders", label: app.t("empty.toFolders"), iconName: "folder",
    run: () => { app.store.set({ settingsTab: "folders" }); app.go("settings"); },
  };
}

export const fleetView = {
  title: (app) => app.t("nav.fleet"),
  render(app) {
    const current = TABS.some((x) => x.id === app.store.get().fleetTab) ? app.store.get().fleetTab : "deadlines";
    const { state, nodes } = { deadlines, retention, directory, search }[current](app);
    return {
      state,
      nodes: [tabStrip(app, TABS, current, "fleetTab", app.t("nav.fleet")),
        h("div", { class: "tab-panel wide", attrs: { role: "tabpanel", "aria-labelledby": `tab-${current}` }, data: { tab: current } }, nodes)],
    };
  },
};

function noFolders(app) {
  return { state: "empty", nodes: emptyState(app, { title: app.t("empty.noFoldersTitle"), text: app.t("empty.noFoldersText"), action: foldersAction(app) }) };
}

// Opens a row's download: a driver in the driver view, a vehicle in the vehicle view. A driver
// row's card key names the driver of a file of several cards' downloads the row opens.
function openDriverPath(app, path, cardKey = "") {
  app.store.set({ opened: { path, cardKey: typeof cardKey === "string" ? cardKey : "", at: Date.now() } });
  app.go("driver");
}

// The finder on one driver or vehicle ({name}, {vin} or {plate}); the general finder where the
// program has no lookup call.
function openFinder(app, request) {
  if (request && app.has("tachoOpenFinderFor")) app.call("tachoOpenFinderFor", request);
  else if (app.has("tachoOpenFinder")) app.call("tachoOpenFinder");
}

// A deadline row's lookup: a unit's identifier is its VIN, else its plate.
function rowLookup(row, list) {
  const id = String(row.kennung ?? "");
  return list === "drivers" ? { name: row.name ?? "" } : id.length === 17 ? { vin: id } : { plate: id };
}

// ---- deadlines and retention ---------------------------------------------------------------

const OVERVIEWS = {
  deadlines: {
    fn: "tachoFristenJson", csv: "tachoFristenCsv", statuses: DEADLINE_STATUSES, untilKey: "due",
    title: "fleet.tabDeadlines", statusPrefix: "dl.status_",
    tiles: [["drivers", "fleet.driversTitle"], ["units", "fleet.unitsTitle"], ["overdue", "dl.tileOverdue", "bad"], ["dueSoon", "dl.tileDueSoon", "warn"]],
  },
  retention: {
    fn: "tachoRetentionJson", csv: "tachoRetentionCsv", statuses: RETENTION_STATUSES, untilKey: "keepUntil",
    title: "fleet.tabRetention", statusPrefix: "ret.status_",
    tiles: [["drivers", "fleet.driversTitle"], ["units", "fleet.unitsTitle"], ["pflichtig", "ret.tilePflichtig", "warn"], ["erfuellt", "ret.tileErfuellt"]],
  },
};

function loadOverview(app, key) {
  return runJob(app, key, { fn: OVERVIEWS[key].fn });
}

function deadlines(app) {
  return overview(app, "deadlines");
}

function retention(app) {
  return overview(app, "retention");
}

function overview(app, key) {
  const t = app.t;
  const o = OVERVIEWS[key];
  if (!hasFolders(app)) return noFolders(app);
  if (!app.has(o.fn)) return { state: "empty", nodes: emptyState(app, { title: t(o.title), text: t("fleet.unavailable") }) };
  const p = part(app, key);
  // The office's daily question: the overview loads as soon as the tab opens.
  if (!p.phase) fetchOnce(app, key, () => loadOverview(app, key));
  const state = jobState(p);
  const reload = actionButton(app, { name: `${key}-reload`, label: t("fleet.reload"), busy: state === "busy", run: () => loadOverview(app, key) });
  const csv = actionButton(app, {
    name: `${key}-csv`, label: t("fleet.csv"), needs: o.csv, iconName: "download", busy: p.csvBusy === true,
    run: async () => {
      patchPart(app, key, { csvBusy: true, csv: null });
      const result = await app.call(o.csv);
      patchPart(app, key, { csvBusy: false, csv: result });
    },
  });
  const head = h("div", { class: "toolbar" }, reload, csv);
  const nodes = [head, csvNote(app, p.csv)];
  if (state === "busy" || state === "idle") nodes.push(busyLine(t("fleet.scanning")));
  else if (state === "busy-elsewhere") nodes.push(busyLine(t("state.busy")));
  else if (state === "stale") nodes.push(staleNote(app, () => loadOverview(app, key)));
  else if (state === "error") nodes.push(errorBlock(app, t("fleet.overviewFailed"), p.result));
  else nodes.push(...overviewBody(app, key, p.result.value));
  return { state: state === "idle" ? "busy" : state === "busy-elsewhere" ? "busy" : state, nodes: jobCard(key, null, state, nodes) };
}

function csvNote(app, result) {
  if (!result) return null;
  if (result.kind === OK && result.value && result.value.ok === true)
    return h("div", { class: "banner", attrs: { role: "status" }, data: { banner: "csv-done" } }, icon("check"), h("span", { text: app.t("fleet.csvSaved", result.value.path ?? "") }));
  if (result.kind === BUSY) return busyLine(app.t("state.busy"));
  if (result.kind === OK) return null;
  return errorBlock(app, app.t("fleet.csvFailed"), result);
}

function overviewBody(app, key, value) {
  const t = app.t;
  const o = OVERVIEWS[key];
  const lang = app.lang();
  const p = part(app, key);
  const counts = value.counts ?? {};
  const all = [...(value.drivers ?? []), ...(value.units ?? [])];
  const chosen = p.chips ?? new Set();
  const perStatus = statusCounts(all);
  const chips = h("div", { class: "chip-row", attrs: { role: "group", "aria-label": t("fleet.filter") } },
    o.statuses.map((s) => h("button", {
      class: `chip status-${s}`, attrs: { type: "button", "aria-pressed": chosen.has(s) ? "true" : "false" },
      data: { chip: s, focus: `chip-${s}` },
      on: { click: () => patchPart(app, key, { chips: toggleChip(part(app, key).chips, s) }) },
    }, h("span", { text: t(`${o.statusPrefix}${s}`) }), h("span", { class: "chip-count", text: number(lang, perStatus[s] ?? 0) }))));
  const found = scanFacts(value.scan);
  const facts = found.map((f) => (f.key === "fleet.incomplete" ? t(f.key) : app.tp(f.key, f.n)));
  const unreadable = found.find((f) => f.key === "fleet.filesUnreadable")?.n ?? 0;
  const setAside = found.find((f) => f.key === "fleet.filesSetAside")?.n ?? 0;
  const retentionField = key === "retention" ? retentionEditor(app, value) : null;
  return [
    tiles(o.tiles.map(([k, label, tone]) => ({ key: k, label: t(label), value: number(lang, counts[k] ?? 0), tone: (counts[k] ?? 0) > 0 ? tone : "" }))),
    factsBanner(app, { name: "scan", lines: facts, after: [unreadableFileList(value.scan?.unreadableFiles, unreadable), setAsideFileList(app, value.scan?.setAsideFiles, setAside)] }),
    retentionField,
    chips,
    h("h3", { text: t("fleet.driversTitle") }),
    overviewTable(app, key, "drivers", filterByStatus(value.drivers ?? [], chosen)),
    h("h3", { text: t("fleet.unitsTitle") }),
    overviewTable(app, key, "units", filterByStatus(value.units ?? [], chosen)),
    h("div", { class: "caveat", data: { part: "caveat" } },
      h("p", { class: "muted", text: caveatText(app, key, value) }),
      h("dl", { class: "facts" },
        h("dt", { text: t("fleet.cardFolders") }), h("dd", { class: "path", text: value.cardRoot || t("folders.none") }),
        h("dt", { text: t("fleet.vuFolders") }), h("dd", { class: "path", text: value.vuRoot || t("folders.none") }))),
  ];
}

// The retention disclaimer carries the period in German words, so the page words it itself; the
// deadline disclaimers are whole German sentences of the page tables.
function caveatText(app, key, value) {
  if (key !== "retention" || typeof value.retentionMonths !== "number") return app.fromGerman(value.caveat ?? "");
  const period = retentionPeriod(value.retentionMonths);
  return app.t("ret.caveat", app.tp(period.key, period.n));
}

function overviewTable(app, key, list, rows) {
  const t = app.t;
  const o = OVERVIEWS[key];
  const p = part(app, key);
  const sort = p.sort?.[list] ?? null;
  if (rows.length === 0) return h("p", { class: "muted", data: { emptyList: list }, text: t("fleet.noRows") });
  const sorted = sortRows(rows, sort, (row, k) => rowValue(row, k, o.statuses), app.lang());
  const days = (row) => {
    const d = daysText(row, key === "retention" ? { soonKey: "ret.inDays", todayKey: "ret.today", lateKey: "ret.sinceDays" } : {});
    return d ? (d.n === 0 ? t(d.key) : app.tp(d.key, d.n)) : "";
  };
  const columns = [
    { key: "name", label: t("fleet.colName"), cell: (r) => r.name, sortable: true },
    { key: "kennung", label: t("fleet.colId"), cell: (r) => r.kennung, sortable: true },
    { key: "status", label: t("fleet.colStatus"), sortable: true, cell: (r) => h("span", { class: `chip small status-${r.statusKey}`, text: t(`${o.statusPrefix}${o.statuses.includes(r.statusKey) ? r.statusKey : "nichtBewertbar"}`) }) },
    { key: "last", label: t("fleet.colLast"), cell: (r) => r.last, sortable: true },
    { key: o.untilKey, label: t(key === "retention" ? "ret.colKeepUntil" : "dl.colDue"), cell: (r) => r[o.untilKey], sortable: true },
    { key: "days", label: t("fleet.colDays"), cell: days, sortable: true },
    // Every row of the retention list has the configured months (the field above shows them).
    key === "retention" ? null
      : { key: "windowDays", label: t("dl.colWindow"), cell: (r) => app.tp("dl.windowDays", r.windowDays ?? 0), numeric: true, sortable: true },
  ].filter(Boolean);
  return dataTable(app, {
    name: `${key}-${list}`, label: t(list === "drivers" ? "fleet.driversTitle" : "fleet.unitsTitle"), rows: sorted, sort,
    columns, rowData: (r) => ({ status: r.statusKey }),
    onSort: (k) => patchPart(app, key, { sort: { ...(part(app, key).sort ?? {}), [list]: nextSort(sort, k) } }),
    onRow: app.has("tachoOpenFinderFor") || app.has("tachoOpenFinder") ? (row) => openFinder(app, rowLookup(row, list)) : undefined,
  });
}

function retentionEditor(app, value) {
  const t = app.t;
  const p = part(app, "retention");
  const input = h("input", {
    attrs: { type: "number", min: "0", max: "600", step: "1", id: "ret-months", disabled: !app.has("tachoSetRetentionMonths") },
    props: { value: String(value.retentionMonths ?? app.settings().retentionMonths ?? "") },
    data: { focus: "ret-months", setting: "retentionMonths" },
  });
  const apply = async () => {
    const months = retentionMonthsInput(input.value);
    if (months === null) {
      patchPart(app, "retention", { monthsInvalid: true });
      return;
    }
    patchPart(app, "retention", { monthsInvalid: false });
    const result = app.applySettings(await app.call("tachoSetRetentionMonths", String(months)), { retentionMonths: months });
    if (result.kind === OK) loadOverview(app, "retention");
  };
  input.addEventListener("keydown", (e) => { if (e.key === "Enter") { e.preventDefault(); apply(); } });
  return h("div", { class: "setting inline", data: { field: "retentionMonths" } },
    h("label", { class: "setting-label", attrs: { for: "ret-months" }, text: t("ret.months") }),
    h("div", { class: "inline-fields" }, input,
      actionButton(app, { name: "apply-months", label: t("ret.apply"), needs: "tachoSetRetentionMonths", run: apply }),
      h("small", { class: "muted", text: t("ret.monthsHint") }),
      p.monthsInvalid ? h("span", { class: "unsaved", attrs: { role: "alert" }, data: { invalid: "" }, text: t("ret.monthsInvalid") }) : null,
      app.unsaved("retentionMonths") ? h("span", { class: "unsaved", data: { unsaved: "" }, text: t("state.notSaved") }) : null));
}

// ---- directory -------------------------------------------------------------------------------

function directory(app) {
  const t = app.t;
  if (!hasFolders(app) && app.settings().scanWholeDisk !== true) return noFolders(app);
  const p = part(app, "directory");
  const state = jobState(p);
  const busy = state === "busy";
  const actions = h("div", { class: "toolbar" },
    actionButton(app, { name: "directory-start", label: p.result ? t("dir.again") : t("dir.start"), needs: "tachoDirectory", primary: !p.result, busy, run: () => runJob(app, "directory", { fn: "tachoDirectory", args: [""], progress: "__directoryProgress" }) }),
    busy ? actionButton(app, { name: "directory-cancel", label: t("tools.cancel"), needs: "tachoCancelDirectory", run: () => app.call("tachoCancelDirectory") }) : null);
  const nodes = [h("p", { class: "muted", data: { field: "directory-lead" }, text: t(app.settings().scanWholeDisk === true ? "dir.leadWholeDisk" : "dir.lead") }), actions];
  if (busy) {
    const line = directoryProgressLine(p.progress);
    nodes.push(progressBar(t("fleet.tabDirectory"), p.progress?.phase === "read" && p.progress.toRead > 0 ? p.progress.read / p.progress.toRead : null),
      busyLine(line ? t(line.key, ...line.args.map((n) => number(app.lang(), n))) : t("fleet.scanning")));
  } else if (state === "busy-elsewhere") nodes.push(busyLine(t("state.busy")));
  else if (state === "error") nodes.push(errorBlock(app, t("dir.failed"), p.result));
  else if (state === "ready" || state === "cancelled") nodes.push(...directoryBody(app, p.result.value, state));
  return { state: state === "idle" ? "ready" : state === "busy-elsewhere" ? "busy" : state, nodes: jobCard("directory", null, state, nodes) };
}

function directoryBody(app, value, state) {
  const t = app.t;
  const lang = app.lang();
  const drivers = value.drivers ?? [];
  const vehicles = value.vehicles ?? [];
  const facts = walkFacts(value).filter((f) => f.key !== "fleet.walkCancelled").map((f) => (f.n ? app.tp(f.key, f.n) : t(f.key)));
  const openDriver = (row) => (row.path ? openDriverPath(app, row.path, row.cardKey) : openFinder(app, { name: row.name ?? "" }));
  const openVehicle = (row) => (row.path ? openVehiclePath(app, row.path) : openFinder(app, row.vin ? { vin: row.vin } : { plate: row.plate ?? "" }));
  return [
    state === "cancelled" ? cancelledBanner(app) : null,
    factsBanner(app, { name: "walk", lines: facts }),
    tiles([
      { key: "drivers", label: t("fleet.drivers"), value: number(lang, drivers.length) },
      { key: "vehicles", label: t("fleet.vehicles"), value: number(lang, vehicles.length) },
      { key: "files", label: t("dir.files"), value: number(lang, value.filesScanned ?? 0) },
    ]),
    h("h3", { text: t("fleet.drivers") }),
    drivers.length === 0 ? h("p", { class: "muted", text: t("fleet.noRows") }) : dataTable(app, {
      name: "dir-drivers", label: t("fleet.drivers"), rows: drivers, onRow: openDriver, rowData: (r) => ({ card: r.card }),
      columns: [
        { key: "name", label: t("fleet.colName"), cell: (r) => r.name || t("dir.noName") },
        { key: "card", label: t("veh.colCard"), cell: (r) => r.card },
        { key: "files", label: t("dir.colFiles"), cell: (r) => number(lang, r.files ?? 0), numeric: true },
        { key: "incomplete", label: t("dir.colIncomplete"), cell: (r) => (r.incomplete ? number(lang, r.incomplete) : ""), numeric: true },
        { key: "newest", label: t("dir.colNewest"), cell: (r) => dayOf(lang, r.newest) },
        { key: "only", label: t("dir.colOnly"), cell: (r) => (r.onlyVehicleData ? t("dir.onlyVehicleData") : "") },
      ],
    }),
    h("h3", { text: t("fleet.vehicles") }),
    vehicles.length === 0 ? h("p", { class: "muted", text: t("fleet.noRows") }) : dataTable(app, {
      name: "dir-vehicles", label: t("fleet.vehicles"), rows: vehicles, onRow: openVehicle, rowData: (r) => ({ plate: r.plate }),
      columns: [
        { key: "plate", label: t("dir.colPlate"), cell: (r) => r.plate },
        { key: "vin", label: t("veh.vin"), cell: (r) => r.vin },
        { key: "country", label: t("veh.nation"), cell: (r) => r.country },
        { key: "files", label: t("dir.colFiles"), cell: (r) => number(lang, r.files ?? 0), numeric: true },
        { key: "newest", label: t("dir.colNewest"), cell: (r) => dayOf(lang, r.newest) },
        { key: "only", label: t("dir.colOnly"), cell: (r) => (r.onlyCardData ? t("dir.onlyCardData") : "") },
      ],
    }),
    rootsDisclosure(app, value),
  ];
}

// The walk's code of a file whose name is no valid text.
const NAME_NOT_TEXT = 123;

// The files a search counted as unreadable because their names are no valid text, each named
// with what to do: such a file is never read until it is renamed.
function badNameFiles(app, errors) {
  const files = Array.isArray(errors) ? errors.filter((e) => e?.code === NAME_NOT_TEXT && typeof e.path === "string") : [];
  if (files.length === 0) return null;
  return h("ul", { class: "muted path", data: { field: "unreadable-files" } },
    files.map((e) => h("li", { text: app.t("file.causeNameNotText") + e.path })));
}

// The searched folders with how each fared and the errors of the walk.
export function rootsDisclosure(app, value) {
  const t = app.t;
  const roots = Array.isArray(value.roots) ? value.roots : [];
  const errors = Array.isArray(value.errors) ? value.errors : [];
  return h("details", { class: "roots", data: { part: "roots" } },
    h("summary", { text: t("dir.rootsTitle") }),
    h("ul", { class: "plain" }, roots.map((r) => h("li", { class: "line", data: { rootStatus: r.status } },
      h("span", { class: "path", text: r.path }), h("span", { class: `tag${r.status === "complete" ? "" : " warn"}`, text: t(rootStatusKey(r.status)) })))),
    errors.length ? h("ul", { class: "plain" }, errors.map((e) => h("li", { class: "line" },
      h("span", { class: "path", text: e.path }), h("span", { class: "muted", text: t("dir.errorCode", e.code ?? 0) })))) : null,
    value.errorsNotListed > 0 ? h("p", { class: "muted", text: app.tp("dir.errorsNotListed", value.errorsNotListed) }) : null);
}

// ---- search ------------------------------------------------------------------------------------

function search(app) {
  const t = app.t;
  const p = part(app, "search");
  const state = jobState(p);
  const busy = state === "busy";
  const value = state === "ready" || state === "cancelled" ? p.result.value : null;
  if (value && value.noFolders === true) return noFolders(app);
  const actions = h("div", { class: "toolbar" },
    actionButton(app, { name: "search-start", label: p.result ? t("search.again") : t("search.start"), needs: "tachoSearchDdd", primary: !p.result, busy, run: () => runJob(app, "search", { fn: "tachoSearchDdd", progress: "__scanProgress" }) }),
    busy ? actionButton(app, { name: "search-cancel", label: t("tools.cancel"), needs: "tachoCancelScan", run: () => app.call("tachoCancelScan") }) : null);
  const nodes = [h("p", { class: "muted", text: t("search.lead") }), actions];
  if (busy) {
    const pr = p.progress ?? {};
    nodes.push(progressBar(t("fleet.tabSearch"), null), busyLine(t("dir.progressWalk", number(app.lang(), pr.folders ?? 0), number(app.lang(), pr.files ?? 0), number(app.lang(), pr.tacho ?? 0))));
  } else if (state === "busy-elsewhere") nodes.push(busyLine(t("state.busy")));
  else if (state === "error") nodes.push(errorBlock(app, t("search.failed"), p.result));
  else if (value) {
    const drivers = value.drivers ?? [];
    const facts = walkFacts(value).filter((f) => f.key !== "fleet.walkCancelled").map((f) => (f.n ? app.tp(f.key, f.n) : t(f.key)));
    nodes.push(state === "cancelled" ? cancelledBanner(app) : null, factsBanner(app, { name: "walk", lines: facts, after: badNameFiles(app, value.errors) }),
      h("p", { data: { field: "found" }, text: app.tp("search.found", drivers.length) }),
      drivers.length === 0 ? null : dataTable(app, {
        name: "search-drivers", label: t("fleet.tabSearch"), rows: drivers,
        onRow: (r) => (r.firstPath ? openDriverPath(app, r.firstPath, r.cardKey) : null),
        columns: [
          { key: "name", label: t("fleet.colName"), cell: (r) => r.name || t("dir.noName") },
          { key: "card", label: t("veh.colCard"), cell: (r) => r.card },
          { key: "files", label: t("dir.colFiles"), cell: (r) => number(app.lang(), r.files ?? 0), numeric: true },
        ],
      }), rootsDisclosure(app, value));
  }
  return { state: state === "idle" ? "ready" : state === "busy-elsewhere" ? "busy" : state, nodes: jobCard("search", null, state, nodes) };
}
