// The vehicle view: one vehicle over all its downloads (the reply of opening a vehicle-unit
// download), its month choice, the counters, the lists and the vehicle's documents. The JSON
// has no per-day activity and no speed curve, so the view draws neither; the finder does.
import { h } from "#dom";
import { icon } from "#svg";
import { OK, NULL, SUPERSEDED, BUSY, latestOnly } from "#call";
import { number, dateFormat } from "#format";
import { actionButton, busyLine, emptyState, errorBlock } from "#states";
import { dataTable, tiles, factsBanner, unreadableFolderList, unreadableFileList, foreignFoldersLine } from "#table";
import {
  ALL_MONTHS, monthChoices, noCardKindKey, cardTypeKey, logKindKey, odometerRemarkKey, odometerRowKind,
  noCardRows, searchFacts, setAsideLines, uncheckedLines, signatureBadge, documentName, nationSign,
} from "#vehicleModel";
import { missingRecordWords } from "#driverModel";
import { whileWriting } from "#closeGuard";

const viewCall = latestOnly();

const patch = (app, values) => app.store.set({ vehicle: { ...(app.store.get().vehicle ?? {}), ...values } });

// Opens the download at `path` as a vehicle: the view shows the open's progress, then the
// vehicle. A driver card download goes to the driver view instead.
export async function openVehiclePath(app, path) {
  const at = Date.now();
  app.store.set({ vehicle: { path, at, phase: "loading", handedAt: app.store.get().vehicleReply?.at } });
  // The program searches the vehicle's other downloads before it answers; its counts show here.
  globalThis.__openProgress = (p) => {
    const v = app.store.get().vehicle;
    if (v?.at !== at || v.phase !== "loading") return;
    patch(app, { progress: { folders: Number(p?.folders) || 0, tacho: Number(p?.tacho) || 0 } });
  };
  app.go("vehicle");
  const result = await app.call("tachoAnalyze", path);
  if ((app.store.get().vehicle ?? {}).at !== at) return;
  if (result.kind === OK && result.value?.kind !== "vehicle") {
    app.store.set({ vehicle: null, opened: { path, at } });
    app.go("driver");
    return;
  }
  if (result.kind === SUPERSEDED || result.kind === NULL) {
    patch(app, { phase: "idle" });
    return;
  }
  if (result.kind === OK) showVehicle(app, result.value, path);
  else patch(app, { phase: "failed", result });
}

// Shows a vehicle reply (from any opening of a vehicle-unit download). The driver view hands
// the vehicles it opens over in the store's vehicleReply; `handedAt` marks the one taken up.
export function showVehicle(app, reply, path = "", handedAt = app.store.get().vehicleReply?.at) {
  app.store.set({
    vehicle: { path, at: Date.now(), phase: "shown", opened: reply, shown: reply, month: ALL_MONTHS, handedAt },
  });
  if (app.store.get().view !== "vehicle") app.go("vehicle");
}

async function chooseMonth(app, month) {
  patch(app, { month, monthBusy: true });
  const result = await viewCall("tachoVehicleView", month);
  if (result.kind === SUPERSEDED) return;
  if (result.kind === OK && result.value?.ok === true) patch(app, { shown: result.value, monthBusy: false, monthError: null });
  else patch(app, { monthBusy: false, monthError: result.kind === NULL ? null : result });
}

// What a close asks about an action that writes a file while it runs.
const WRITING_TEXTS = { pdf: "close.print", xlsx: "close.workbook" };

async function runAction(app, name, fn, ...args) {
  patch(app, { busyAction: name, actionResult: null });
  const pending = app.call(fn, ...args);
  const writes = WRITING_TEXTS[name];
  const result = await (writes ? whileWriting(pending, () => app.t(writes)) : pending);
  patch(app, { busyAction: null, actionResult: { name, result } });
}

export const vehicleView = {
  title: (app) => app.t("nav.vehicle"),
  render(app) {
    const t = app.t;
    const v = app.store.get().vehicle;
    const handed = app.store.get().vehicleReply;
    if (handed?.value && typeof handed.value === "object" && handed.at !== v?.handedAt) {
      queueMicrotask(() => showVehicle(app, handed.value, "", handed.at));
      return { state: "busy", nodes: busyLine(t("state.loading")) };
    }
    if (!v || v.phase === "idle" || (!v.shown && v.phase !== "loading" && v.phase !== "failed")) {
      return { state: "empty", nodes: emptyState(app, { title: t("empty.vehicleTitle"), text: t("empty.vehicleText"), action: app.has("tachoOpenFile") ? { name: "open-file", label: t("shell.openFile"), run: () => app.actions.openFile(), iconName: "open" } : null }) };
    }
    if (v.phase === "loading") {
      return {
        state: "busy",
        nodes: [busyLine(t("veh.opening")),
          v.progress ? h("div", { class: "banner", data: { banner: "open-progress" } },
            h("span", { class: "banner-text", text: t("drv.searching", v.progress.folders, v.progress.tacho) })) : null,
          h("div", { class: "actions" },
            actionButton(app, { name: "cancel-open", label: t("tools.cancel"), needs: "tachoCancelAnalyze", run: () => app.call("tachoCancelAnalyze") }))],
      };
    }
    if (v.phase === "failed") return { state: "error", nodes: errorBlock(app, t("veh.openFailed"), v.result) };
    return { state: v.monthBusy ? "busy" : "ready", nodes: vehicleNodes(app, v) };
  },
  print(app) {
    const v = app.store.get().vehicle;
    if (v?.shown) runAction(app, "pdf", "tachoVehiclePdf", documentName(v.shown, app.t("file.vehicle")), v.month ?? ALL_MONTHS);
  },
};

function vehicleNodes(app, v) {
  const t = app.t;
  const view = v.shown;
  const opened = v.opened ?? view;
  const lang = app.lang();
  const badge = signatureBadge(opened.verify);
  const header = h("section", { class: "card vehicle-head", data: { part: "header" } },
    h("div", { class: "head-line" },
      h("h2", { class: "plate", data: { field: "plate" }, text: view.plate || view.vin || t("veh.unknown") }),
      badge ? h("span", { class: `badge ${badge.tone}`, data: { badge: badge.key } }, icon(badge.tone === "good" ? "check" : "warning"), h("span", { text: t(badge.key) })) : null,
      badge?.missing.length ? h("span", { class: "badge sig-missing", data: { missing: badge.missing.length } },
        h("span", { text: t("drv.incomplete") }), h("span", { class: "muted", text: ` ${missingRecordWords(t, badge.missing, (iso) => dateFormat(lang, { dateStyle: "medium" }).format(Date.parse(iso)))}` })) : null),
    h("dl", { class: "facts wide" },
      fact(t("veh.vin"), view.vin, "vin"),
      fact(t("veh.nation"), nationSign(view.nation), "nation"),
      fact(t("veh.downloads"), number(lang, view.downloads ?? 0), "downloads"),
      fact(t("veh.newest"), view.newestDownload, "newest"),
      fact(t("veh.period"), view.periodFrom ? `${view.periodFrom} – ${view.periodTo}` : "", "period"),
      fact(t("veh.days"), t("veh.daysValue", number(lang, view.daysDownloaded ?? 0), number(lang, view.daysMissing ?? 0)), "days")));

  const facts = searchFacts(opened.search).map((f) =>
    f.n !== undefined ? app.tp(f.key, f.n) : f.text !== undefined ? t(f.key, pathOf(f.text)) : t(f.key))
    .concat(uncheckedLines(opened.search).map(([key, name, reason]) => t(key, name, t(reason))))
    .concat(setAsideLines(opened.search).map(([key, name]) => t(key, name)));
  const search = opened.search ?? {};
  const banner = factsBanner(app, { name: "search", lines: facts,
    after: [search.foldersUnreadable > 0 ? unreadableFolderList(search.unreadableFolders) : null,
      search.filesUnreadable > 0 ? unreadableFileList(search.unreadableFiles, search.filesUnreadable) : null] });
  // Kinds of data the downloads do not hold: "not in the download", never a count of 0.
  const absent = absentKinds(view);
  const absentBanner = factsBanner(app, { name: "absent", lines: [...absent].map((kind) => t(ABSENT_TEXTS[kind])) });
  // A tile of a kind the downloads lack says so in text, not in the size of a number.
  const notDownloaded = (kind, item) => (absent.has(kind) ? { ...item, value: t("veh.notDownloaded"), tone: "absent" } : item);
  // A section of such a kind says so instead of "no entries".
  const absentOr = (kind, table) => (absent.has(kind) ? empty(app, ABSENT_TEXTS[kind]) : table());

  const months = monthChoices(opened.months);
  const month = v.month ?? ALL_MONTHS;
  const monthSelect = h("label", { class: "inline-fields" }, h("span", { text: t("veh.month") }),
    h("select", {
      attrs: { disabled: !app.has("tachoVehicleView") }, data: { focus: "veh-month", control: "month" },
      on: { change: (e) => chooseMonth(app, e.target.value) },
    }, months.map((m) => h("option", { attrs: { value: m, selected: m === month }, text: m === ALL_MONTHS ? t("veh.allMonths") : m }))));

  const c = view.counts ?? {};
  const counters = tiles([
    notDownloaded("activities", { key: "noCard", label: t("veh.tileNoCard"), value: number(lang, c.noCard ?? 0), tone: c.noCard > 0 ? "warn" : "" }),
    notDownloaded("activities", { key: "noCardTime", label: t("veh.tileNoCardTime"), value: c.noCardTime ?? "" }),
    notDownloaded("activities", { key: "km", label: t("veh.tileKm"), value: number(lang, c.km ?? 0) }),
    notDownloaded("activities", { key: "sessions", label: t("veh.tileSessions"), value: number(lang, c.sessions ?? 0) }),
    notDownloaded("eventsFaults", { key: "log", label: t("veh.tileLog"), value: number(lang, c.log ?? 0) }),
    notDownloaded("activities", { key: "odoRemarks", label: t("veh.tileOdo"), value: number(lang, c.odoRemarks ?? 0), tone: c.odoRemarks > 0 ? "warn" : "" }),
    notDownloaded("speed", { key: "speedDays", label: t("veh.tileSpeedDays"), value: number(lang, c.speedDays ?? 0) }),
  ]);

  const actions = h("div", { class: "actions" },
    actionButton(app, { name: "vehicle-pdf", label: t("veh.pdf"), needs: "tachoVehiclePdf", iconName: "download", busy: v.busyAction === "pdf", run: () => runAction(app, "pdf", "tachoVehiclePdf", documentName(view, app.t("file.vehicle")), month) }),
    actionButton(app, { name: "vehicle-xlsx", label: t("veh.xlsx"), needs: "tachoVehicleXlsx", iconName: "download", busy: v.busyAction === "xlsx", run: () => runAction(app, "xlsx", "tachoVehicleXlsx", documentName(view, app.t("file.vehicle")), month) }),
    actionButton(app, { name: "vehicle-finder", label: t("veh.finder"), needs: "tachoVehicleFinder", iconName: "driver", busy: v.busyAction === "finder", run: () => runAction(app, "finder", "tachoVehicleFinder") }));

  return [header, banner, foreignFoldersLine(app, search.foldersForeign), absentBanner, h("div", { class: "toolbar" }, monthSelect, v.monthBusy ? busyLine(t("state.loading")) : null, actions),
    v.monthError ? errorBlock(app, t("veh.monthFailed"), v.monthError) : null,
    actionNote(app, v.actionResult), counters,
    section(t("veh.noCardTitle"), "noCard", absentOr("activities", () => noCardTable(app, view))),
    section(t("veh.odoTitle"), "odometer", absentOr("activities", () => odometerTable(app, view))),
    section(t("veh.sessionsTitle"), "sessions", absentOr("activities", () => sessionsTable(app, view))),
    section(t("veh.logTitle"), "log", absentOr("eventsFaults", () => logTable(app, view))),
    overspeedSection(app, view),
    section(t("veh.speedTitle"), "speed", absentOr("speed", () => speedTable(app, view)))];
}

const ABSENT_TEXTS = {
  activities: "veh.absentActivities", eventsFaults: "veh.absentEventsFaults", speed: "veh.absentSpeed", technical: "veh.absentTechnical",
};
function absentKinds(view) {
  return new Set((Array.isArray(view.absent) ? view.absent : []).filter((kind) => Object.hasOwn(ABSENT_TEXTS, kind)));
}

function fact(label, value, field) {
  return [h("dt", { text: label }), h("dd", { data: { field }, text: value || "–" })];
}

function pathOf(place) {
  if (place && typeof place === "object") return String(place.path ?? "");
  return String(place ?? "");
}

function section(title, part, table) {
  return h("section", { class: "card", data: { part } }, h("h2", { text: title }), table);
}

// What the last document action did: where the file went, or why nothing was written.
function actionNote(app, done) {
  if (!done) return null;
  const { name, result } = done;
  const t = app.t;
  if (result.kind === OK && result.value && typeof result.value === "object" && result.value.ok === true)
    return h("div", { class: "banner", attrs: { role: "status" }, data: { banner: `${name}-done` } }, icon("check"), h("span", { text: t("veh.saved", result.value.path ?? "") }));
  if (result.kind === OK && result.value === true)
    return h("div", { class: "banner", attrs: { role: "status" }, data: { banner: `${name}-done` } }, icon("check"), h("span", { text: t("veh.finderStarted") }));
  if (result.kind === BUSY) return busyLine(t("state.busy"));
  if (result.kind === OK || result.kind === NULL || result.kind === SUPERSEDED) return null;
  return errorBlock(app, t("veh.actionFailed"), result);
}

const empty = (app, text) => h("p", { class: "muted", data: { emptyList: "" }, text: app.t(text) });

function noCardTable(app, view) {
  const t = app.t;
  const rows = noCardRows(view.noCard);
  if (rows.length === 0) return empty(app, "veh.noneRows");
  return dataTable(app, {
    name: "noCard", label: t("veh.noCardTitle"), rows,
    rowData: (r) => ({ kind: r.kind }),
    rowClass: (r) => (r.kind === 0 ? "" : "quiet"),
    columns: [
      { key: "date", label: t("veh.colDate"), cell: (r) => r.date },
      { key: "fromTo", label: t("veh.colFromTo"), cell: (r) => `${r.from}–${r.toDate ? `${r.toDate} ` : ""}${r.to}` },
      { key: "dur", label: t("veh.colDuration"), cell: (r) => r.dur, numeric: true },
      { key: "kind", label: t("veh.colKind"), cell: (r) => (noCardKindKey(r.kind) ? t(noCardKindKey(r.kind)) : app.fromGerman(r.kindText)) },
      { key: "km", label: t("veh.colKm"), cell: (r) => (typeof r.km === "number" ? number(app.lang(), r.km) : ""), numeric: true },
      { key: "before", label: t("veh.colBefore"), cell: (r) => [r.before, r.beforeAt].filter(Boolean).join(" · ") },
      { key: "codriver", label: t("veh.colCodriver"), cell: (r) => r.codriver },
    ],
  });
}

function odometerTable(app, view) {
  const t = app.t;
  const rows = Array.isArray(view.odometer) ? view.odometer : [];
  if (rows.length === 0) return empty(app, "veh.noneRows");
  const km = (n) => (typeof n === "number" ? number(app.lang(), n) : "");
  return dataTable(app, {
    name: "odometer", label: t("veh.odoTitle"), rows,
    rowClass: (r) => odometerRowKind(r),
    rowData: (r) => ({ flag: r.flag || undefined, gap: r.gap ? "" : undefined }),
    columns: [
      { key: "date", label: t("veh.colDate"), cell: (r) => r.date },
      { key: "start", label: t("veh.colOdoStart"), cell: (r) => (r.gap ? app.tp("veh.daysMissingRow", r.days ?? 0) : km(r.start)), numeric: true },
      { key: "end", label: t("veh.colOdoEnd"), cell: (r) => (r.gap ? "" : km(r.end)), numeric: true },
      { key: "km", label: t("veh.colKm"), cell: (r) => (r.gap ? "" : km(r.km)), numeric: true },
      { key: "driving", label: t("veh.colDriving"), cell: (r) => r.driving, numeric: true },
      { key: "remark", label: t("veh.colRemark"), cell: (r) => (odometerRemarkKey(r) ? t(odometerRemarkKey(r)) : r.gap ? "" : "") },
    ],
  });
}

function sessionsTable(app, view) {
  const t = app.t;
  const rows = Array.isArray(view.sessions) ? view.sessions : [];
  if (rows.length === 0) return empty(app, "veh.noneRows");
  const km = (n) => (typeof n === "number" ? number(app.lang(), n) : "");
  return dataTable(app, {
    name: "sessions", label: t("veh.sessionsTitle"), rows,
    rowClass: (r) => (r.back ? "negative" : ""),
    columns: [
      { key: "holder", label: t("veh.colHolder"), cell: (r) => r.holder },
      { key: "card", label: t("veh.colCard"), cell: (r) => r.card },
      { key: "type", label: t("veh.colType"), cell: (r) => t(cardTypeKey(r.type)) },
      { key: "slot", label: t("veh.colSlot"), cell: (r) => String(r.slot ?? ""), numeric: true },
      { key: "in", label: t("veh.colIn"), cell: (r) => r.in },
      { key: "out", label: t("veh.colOut"), cell: (r) => (r.open ? t("veh.stillIn") : r.out) },
      { key: "odoIn", label: t("veh.colOdoStart"), cell: (r) => km(r.odoIn), numeric: true },
      { key: "km", label: t("veh.colKm"), cell: (r) => (r.back ? h("span", { attrs: { title: t("veh.odoBack") } }, km(r.km), " ", h("span", { class: "tag warn", data: { back: "" }, text: t("veh.odoBack") })) : km(r.km)), numeric: true },
    ],
  });
}

function logTable(app, view) {
  const t = app.t;
  const rows = Array.isArray(view.log) ? view.log : [];
  if (rows.length === 0) return empty(app, "veh.noneRows");
  return dataTable(app, {
    name: "log", label: t("veh.logTitle"), rows,
    rowData: (r) => ({ kind: r.kind }),
    columns: [
      { key: "kind", label: t("veh.colKind"), cell: (r) => (logKindKey(r.kind) ? t(logKindKey(r.kind)) : app.fromGerman(r.kindText)) },
      // The name repeats the kind for overspeeding and time adjustments.
      { key: "name", label: t("veh.colWhat"), cell: (r) => (r.name === r.kindText ? "" : app.fromGerman(r.name)) },
      { key: "begin", label: `${t("veh.colBegin")} – ${t("veh.colEnd")}`, cell: (r) => (r.end ? `${r.begin} – ${r.end}` : r.begin) },
      { key: "dur", label: t("veh.colDuration"), cell: (r) => r.dur, numeric: true },
      { key: "detail", label: t("veh.colDetail"), cell: (r) => r.detail },
    ],
  });
}

function overspeedSection(app, view) {
  const t = app.t;
  const o = view.overspeedControl;
  if (!o || typeof o !== "object") return null;
  return h("section", { class: "card", data: { part: "overspeedControl" } }, h("h2", { text: t("veh.controlTitle") }),
    h("dl", { class: "facts" },
      fact(t("veh.controlLast"), o.last, "controlLast"),
      fact(t("veh.controlFirst"), o.first, "controlFirst"),
      fact(t("veh.controlCount"), number(app.lang(), o.count ?? 0), "controlCount")));
}

function speedTable(app, view) {
  const t = app.t;
  const rows = Array.isArray(view.speed) ? view.speed : [];
  if (rows.length === 0) return empty(app, "veh.noneRows");
  return dataTable(app, {
    name: "speed", label: t("veh.speedTitle"), rows,
    columns: [
      { key: "date", label: t("veh.colDate"), cell: (r) => r.date },
      { key: "minutes", label: t("veh.colMinutes"), cell: (r) => number(app.lang(), r.minutes ?? 0), numeric: true },
      { key: "max", label: t("veh.colMax"), cell: (r) => `${number(app.lang(), r.max ?? 0)} km/h`, numeric: true },
      { key: "at", label: t("veh.colAt"), cell: (r) => [r.atDate, r.at].filter(Boolean).join(" ") },
    ],
  });
}
