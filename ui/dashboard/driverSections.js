// The sections of an opened driver: header with the signature badge, completeness banner,
// period bar with the actions, tiles, forecasts, calendar, and the violations with their
// evidence and fines. Texts from downloads go in only as text (see #dom).
import { h, lazyDetails } from "#dom";
import { icon } from "#svg";
import { actionButton } from "#states";
import { cutToPeriod, monthsOf, makeRange, WHOLE } from "#driverPeriod";
import { clockCaption, usesLegalList, ruleTitleKey, severityRank, worstByDay, fineTotals, gapDays, nationText, noViolationsKey, mayBeIncomplete, scanGaps, sourceGaps, sourceGapText, gapTitleKey, missingRecordWords, ruleSetLabel } from "#driverModel";
import { minutes, hm, dayTotals, DRIVING } from "#dayBars";
import { dayBarsSection, shiftTable, gapsSection, listSections, nightSection, weekdayDate, piecesOf, lazyRows } from "#driverTables";
import { dateFormat, numberFormat } from "#format";
import { actionBar, noticeNodes } from "#driverActions";
import { unreadableFolderList, foreignFoldersLine } from "#table";

// Everything the sections share: the analysis, the period, its cut and the shown violations.
export function viewModel(app, analysis) {
  const period = app.store.get().driverPeriod ?? WHOLE;
  const cut = cutToPeriod(analysis, period);
  const legal = usesLegalList(analysis, app.settings().counting);
  return { analysis, period, cut, legal, rows: legal ? cut.legalViolations : cut.violations };
}

export function driverSections(app, analysis, { stale = false } = {}) {
  const vm = viewModel(app, analysis);
  const settings = app.settings();
  return h("div", { class: `driver${stale ? " stale" : ""}`, data: { driver: "" } },
    header(app, analysis),
    completeness(app, analysis),
    foreignFoldersLine(app, analysis.scanFoldersForeign),
    periodBar(app, vm),
    noticeNodes(app),
    tiles(app, vm),
    analysis.ruleSet === "eu" ? forecasts(app, vm) : null,
    vm.period.kind === "month" ? calendar(app, vm) : null,
    dayBarsSection(app, vm),
    shiftTable(app, vm),
    violations(app, vm, settings.showBussgeld === true),
    settings.showCoverageGaps === false ? null : gapsSection(app, vm),
    listSections(app, vm),
    nightSection(app, analysis));
}

function fact(label, value, name) {
  if (value === undefined || value === null || value === "") return null;
  return h("div", { class: "fact", data: { fact: name } }, h("dt", { text: label }), h("dd", { text: String(value) }));
}

function header(app, a) {
  const t = app.t;
  return h("section", { class: "card driver-head", data: { section: "header" } },
    h("div", { class: "head-row" },
      h("div", {}, h("p", { class: "head-name", data: { field: "driver" }, text: a.driver || "–" }),
        h("p", { class: "muted", text: a.card ? t("drv.cardLine", a.card) : "" })),
      signatureBadge(app, a.verify)),
    h("dl", { class: "facts driver-facts" },
      fact(t("drv.nation"), nationText(a.nation), "nation"),
      fact(t("drv.period"), a.period, "period"),
      fact(t("drv.filesMerged"), a.filesMerged, "files"),
      fact(t("drv.ruleSet"), [ruleSetLabel(t, a), a.ruleSetScope].filter(Boolean).join(" – "), "rules"),
      fact(t("drv.rulesVersion"), a.rulesVersion, "rules-version"),
      a.clock ? fact(t("drv.clock"), clockCaption(t, a.clock), "clock") : null));
}

export function verifyKind(verify) {
  if (!verify || typeof verify !== "object") return null;
  if (verify.authentic === true) return "authentic";
  if (verify.tamperEvidence === true) return "tampered";
  return "unverifiable";
}

function signatureBadge(app, verify) {
  const t = app.t;
  const kind = verifyKind(verify);
  if (!kind) return null;
  const label = { authentic: t("drv.sigAuthentic"), tampered: t("drv.sigTampered"), unverifiable: t("drv.sigUnverifiable") }[kind];
  const missing = Array.isArray(verify.missingRecords) ? verify.missingRecords : [];
  return h("div", { class: "signature", data: { signature: kind, code: verify.code ?? "" } },
    h("span", { class: `badge sig-${kind}` }, icon(kind === "authentic" ? "check" : "warning"), h("span", { text: label })),
    missing.length ? h("span", { class: "badge sig-missing", data: { missing: missing.length } },
      h("span", { text: t("drv.incomplete") }), h("span", { class: "muted", text: ` ${missingRecordWords(t, missing)}` })) : null,
    verify.summary ? h("p", { class: "muted sig-summary", text: app.fromGerman(verify.summary) }) : null,
    verify.caveat ? h("details", { class: "sig-caveat" }, h("summary", { text: t("drv.sigCaveat") }),
      h("p", { class: "muted", text: app.fromGerman(verify.caveat) })) : null);
}

// The files the search passed over for a name that is no valid text, each with what to do.
function namesNotTextList(t, a) {
  const names = Array.isArray(a.scanNamesNotText) ? a.scanNamesNotText.filter((n) => typeof n === "string") : [];
  if (names.length === 0) return null;
  return h("ul", { class: "muted path", data: { field: "names-not-text" } }, names.map((n) => h("li", { text: t("file.causeNameNotText") + n })));
}

function completeness(app, a) {
  const t = app.t;
  // The scan's lines concern what the analysis read; a download's may name only what it does not.
  const lines = scanGaps(a).map(([key, ...args]) => t(key, ...args));
  const gaps = sourceGaps(a);
  const title = lines.length ? "drv.incompleteTitle" : gapTitleKey(gaps);
  lines.push(...gaps.map((gap) => sourceGapText(t, gap)));
  if (lines.length === 0) return null;
  const folders = a.scanFoldersUnreadable > 0 && Array.isArray(a.scanUnreadableFolders) ? a.scanUnreadableFolders : [];
  return h("div", { class: "banner warn", attrs: { role: "status" }, data: { banner: "completeness", title } }, icon("warning"),
    h("div", { class: "banner-text" }, h("strong", { text: t(title) }),
      lines.map((line) => h("p", { text: line })),
      unreadableFolderList(folders),
      namesNotTextList(t, a),
      a.scanFolder ? h("p", { class: "muted path", text: t("drv.scanFolder", a.scanFolder) }) : null));
}

// "No violations", or, where the period holds no known activity, that no activity data was found;
// where the analysis may be incomplete, that none was found in what could be read, not green.
function noViolations(app, vm) {
  const key = noViolationsKey(vm.cut.activities, mayBeIncomplete(vm.analysis));
  const kind = { "drv.noViolations": "clean", "drv.noViolationsIncomplete": "incomplete" }[key] ?? "nodata";
  const style = { clean: "none", incomplete: "none partial", nodata: "none nodata" }[kind];
  return h("p", { class: style, data: { field: "no-violations", result: kind }, text: app.t(key) });
}


function monthLabel(app, key) {
  const [y, m] = key.split("-").map(Number);
  return dateFormat(app.lang(), { month: "long", year: "numeric" }).format(Date.UTC(y, m - 1, 1));
}

const monthsCache = new WeakMap();
function monthsOfCached(analysis) {
  if (!monthsCache.has(analysis)) monthsCache.set(analysis, monthsOf(analysis));
  return monthsCache.get(analysis);
}

export function periodLabel(app, period, analysis) {
  if (period.kind === "month") return monthLabel(app, period.key);
  if (period.kind === "range") return `${weekdayDate(app, period.from, false)} – ${weekdayDate(app, period.to, false)}`;
  return analysis.period || app.t("drv.wholePeriod");
}

// The range of a whole month ("yyyy-mm"); null without one.
function monthRange(key) {
  if (!key) return null;
  const [y, m] = key.split("-").map(Number);
  return makeRange(`${key}-01`, `${key}-${String(new Date(Date.UTC(y, m, 0)).getUTCDate()).padStart(2, "0")}`);
}

function periodBar(app, vm) {
  const t = app.t;
  const months = monthsOfCached(vm.analysis);
  const setPeriod = (driverPeriod) => app.store.set({ driverPeriod, driverNotice: null });
  const value = vm.period.kind === "month" ? vm.period.key : vm.period.kind;
  const select = h("select", {
    attrs: { "aria-label": t("drv.period") }, data: { focus: "period", control: "period" },
    on: {
      change: (e) => {
        const v = e.target.value;
        if (v === "all") setPeriod(WHOLE);
        else if (v === "range") setPeriod(monthRange(vm.period.kind === "month" ? vm.period.key : months[0]) ?? WHOLE);
        else setPeriod({ kind: "month", key: v });
      },
    },
  },
  h("option", { attrs: { value: "all" }, text: t("drv.wholePeriod") }),
  months.map((key) => h("option", { attrs: { value: key }, text: monthLabel(app, key) })),
  h("option", { attrs: { value: "range" }, text: t("drv.customRange") }));
  select.value = value;
  const range = vm.period.kind === "range" ? h("span", { class: "inline-fields", data: { control: "range" } },
    h("input", { attrs: { type: "date", value: vm.period.from, "aria-label": t("drv.rangeFrom"), placeholder: t("shell.datePlaceholder") }, data: { focus: "range-start", range: "start" },
      on: { change: (e) => setPeriod(makeRange(e.target.value, vm.period.to) ?? vm.period) } }),
    h("span", { text: "–" }),
    h("input", { attrs: { type: "date", value: vm.period.to, "aria-label": t("drv.rangeTo"), placeholder: t("shell.datePlaceholder") }, data: { focus: "range-end", range: "end" },
      on: { change: (e) => setPeriod(makeRange(vm.period.from, e.target.value) ?? vm.period) } })) : null;
  const step = (n) => {
    const at = months.indexOf(vm.period.key);
    const next = months[at + n];
    if (next) setPeriod({ kind: "month", key: next });
  };
  const at = vm.period.kind === "month" ? months.indexOf(vm.period.key) : -1;
  return h("section", { class: "period-bar card", data: { section: "period" } },
    h("div", { class: "period-pick" },
      vm.period.kind === "month" ? actionButton(app, { name: "older-month", label: t("drv.older"), run: () => step(1), disabled: at >= months.length - 1 }) : null,
      select, range,
      vm.period.kind === "month" ? actionButton(app, { name: "newer-month", label: t("drv.newer"), run: () => step(-1), disabled: at <= 0 }) : null),
    actionBar(app, vm));
}

function tile(label, value, name, warn = false) {
  return h("div", { class: `tile${warn ? " warn" : ""}`, data: { tile: name } },
    h("span", { class: "tile-value", text: String(value) }), h("span", { class: "tile-label", text: label }));
}

function tiles(app, vm) {
  const t = app.t;
  const driving = vm.cut.shifts.reduce((sum, s) => sum + (minutes(s.drive) || 0), 0);
  const shifts = vm.cut.shifts.length;
  return h("section", { class: "tiles", data: { section: "tiles" }, attrs: { "aria-label": t("drv.summary") } },
    tile(t("drv.tileShifts"), shifts, "shifts"),
    tile(t("drv.tileViolations"), vm.rows.length, "violations", vm.rows.length > 0),
    tile(t("drv.tileDriving"), hm(driving), "driving"),
    tile(t("drv.tileAverage"), shifts ? hm(driving / shifts) : "–", "average"),
    tile(t("drv.tileActivities"), vm.cut.activities.length, "activities"));
}

const LIMITS = {
  "04:30": "drv.fcBreakDriving", "06:00": "drv.fcBreakWork", "10:00": "drv.fcDaily", "15:00": "drv.fcShift",
  "21:00": "drv.fcShiftCrew", "56:00": "drv.fcWeekly", "60:00": "drv.fcWeeklyWork", "90:00": "drv.fcFortnight",
  "144:00": "drv.fcSinceWeekly",
};

function forecasts(app, vm) {
  const t = app.t;
  const rows = vm.cut.forecasts;
  if (rows.length === 0) return null;
  return h("section", { class: "card", data: { section: "forecasts" } },
    h("h2", { text: t("drv.forecasts") }),
    h("p", { class: "muted", data: { field: "forecast-when" }, text: t("drv.asOf", rows[0].when) }),
    h("div", { class: "forecasts" }, rows.map((f) => {
      const used = minutes(f.val);
      const max = minutes(f.max);
      const share = max > 0 ? Math.min(1, used / max) : 0;
      return h("div", { class: "forecast", data: { limit: f.max } },
        h("span", { class: "fc-label", text: LIMITS[f.max] ? t(LIMITS[f.max]) : f.max }),
        h("span", { class: "meter", attrs: { role: "img", "aria-label": t("drv.usedOf", f.val, f.max) } },
          h("span", { class: "meter-fill", attrs: { style: `width:${(share * 100).toFixed(1)}%` } })),
        h("span", { class: "fc-text", text: t("drv.usedRemaining", f.val, hm(Math.max(0, max - used))) }));
    })));
}

function calendar(app, vm) {
  const t = app.t;
  const [y, m] = vm.period.key.split("-").map(Number);
  const days = new Date(Date.UTC(y, m, 0)).getUTCDate();
  const lead = (new Date(Date.UTC(y, m - 1, 1)).getUTCDay() + 6) % 7;
  const worst = worstByDay(vm.rows, vm.legal);
  const gaps = new Set(vm.cut.coverageGaps.flatMap(gapDays));
  const pieces = piecesOf(vm.analysis);
  const names = [...Array(7)].map((_, i) => dateFormat(app.lang(), { weekday: "short" }).format(Date.UTC(2024, 0, 1 + i)));
  const cells = [];
  for (let i = 0; i < lead; i++) cells.push(h("div", { class: "cal-day blank" }));
  for (let d = 1; d <= days; d++) {
    const iso = `${vm.period.key}-${String(d).padStart(2, "0")}`;
    const dot = `${String(d).padStart(2, "0")}.${String(m).padStart(2, "0")}.${y}`;
    const driving = dayTotals(pieces.get(dot) ?? [])[DRIVING];
    const rank = worst.get(iso);
    const label = [weekdayDate(app, iso, true), t("drv.drivingHm", hm(driving)),
      rank !== undefined ? t("drv.hasViolation") : "", gaps.has(iso) ? t("drv.hasGap") : ""].filter(Boolean).join(", ");
    cells.push(h("div", {
      class: `cal-day${gaps.has(iso) ? " gap" : ""}`, attrs: { title: label, "aria-label": label, role: "gridcell" },
      data: { day: iso, severity: rank !== undefined ? rank : undefined },
    },
    h("span", { class: "cal-num", text: String(d) }),
    rank !== undefined ? h("span", { class: `cal-dot rank-${rank}` }) : null,
    h("span", { class: "cal-bar" }, h("span", { attrs: { style: `width:${Math.min(100, (driving / 600) * 100).toFixed(0)}%` } }))));
  }
  return h("section", { class: "card", data: { section: "calendar" } },
    h("h2", { text: t("drv.calendar") }),
    h("div", { class: "calendar", attrs: { role: "grid", "aria-label": t("drv.calendar") } },
      names.map((n) => h("div", { class: "cal-head", text: n })), cells));
}

function limitText(t, row) {
  return `${row.val} (${row.dir === "min" ? t("drv.min") : t("drv.max")} ${row.lim})`;
}

function severityBadge(app, row) {
  const own = row.severitySource === "OWN";
  return h("span", { class: `sev rank-${severityRank(row.severity)}`, data: { severity: row.severity } },
    h("span", { class: "sev-dot", attrs: { "aria-hidden": "true" } }),
    h("span", { text: row.severity === "UNCLASSIFIED" ? app.t("drv.unclassified") : row.severity }),
    own ? h("span", { class: "muted", text: ` ${app.t("drv.ownGrading")}` }) : null);
}

function evidenceNodes(app, ev, hints) {
  const t = app.t;
  const span = (s) => s ? `${s.beg} – ${s.end} (${s.dur})${s.begZ ? ` ${s.begZ}` : ""}` : "";
  const items = [];
  if (ev) {
    if (ev.beyond) items.push([ t("drv.evBeyond"), ev.beyond]);
    if (ev.windowHours) items.push([ t("drv.evWindow"), t("drv.hours", ev.windowHours) + (ev.multiManning ? ` – ${t("drv.evCrew")}` : "")]);
    if (ev.time) items.push([ t("drv.evTime"), [["drive", "drv.driving"], ["work", "drv.work"], ["avail", "drv.standby"], ["rest", "drv.rest"], ["unknown", "drv.unknown"], ["noData", "drv.noData"]]
      .filter(([k]) => ev.time[k] && ev.time[k] !== "00:00").map(([k, key]) => `${t(key)} ${ev.time[k]}`).join(" · ")]);
    if (ev.restBefore) items.push([ t("drv.evRestBefore"), span(ev.restBefore)]);
    if (ev.restAfter) items.push([ t("drv.evRestAfter"), span(ev.restAfter)]);
    for (const r of ev.rests ?? []) items.push([ t("drv.evRest"), span(r)]);
    if (ev.restsNotListed > 0) items.push([ t("drv.evMore"), String(ev.restsNotListed)]);
    if (ev.average) items.push([ t("drv.evAverage"), `${ev.average.from} – ${ev.average.to}: ${ev.average.worked} / ${ev.average.allowed}`]);
    if (ev.allowance) items.push([ t("drv.evAllowance"), `${ev.allowance.count} / ${ev.allowance.allowed}`]);
  }
  for (const hint of hints ?? []) items.push([ t("drv.deviceHint"), `${app.fromGerman(hint.name)} ${hint.begin}${hint.end ? ` – ${hint.end}` : ""}${hint.plate ? ` (${hint.plate})` : ""}`]);
  if (items.length === 0) return null;
  return lazyDetails({ class: "evidence", data: { evidence: "" } }, t("drv.evidence"),
    () => h("dl", { class: "facts" }, items.map(([k, v]) => [h("dt", { text: k }), h("dd", { text: v })])));
}

function fineText(app, n) {
  return numberFormat(app.lang(), { style: "currency", currency: "EUR", maximumFractionDigits: 0 }).format(n);
}

function violations(app, vm, showFines) {
  const t = app.t;
  const fines = showFines && vm.legal && vm.analysis.bussgeld ? vm.analysis.bussgeld : null;
  const fineRows = fines ? vm.cut.fineRows : [];
  const row = (row, i) => {
    if (!vm.legal) {
      const critical = Number(row.lvl) > 3;
      return h("li", { class: `vline${critical ? "" : " warn"}`, data: { violation: row.code } },
        h("span", { class: "v-code", text: String(row.code) }),
        h("span", { class: "v-rule" }, h("strong", { text: app.fromGerman(row.rule) }),
          h("span", { class: "muted", text: critical ? t("drv.critical") : t("drv.warning") })),
        h("span", { class: "v-when", text: row.when }),
        h("span", { class: "v-val", text: limitText(t, row) }));
    }
    const key = ruleTitleKey(row.code);
    const fine = fineRows[i];
    return h("li", { class: "vline legal", data: { violation: row.code } },
      severityBadge(app, row),
      h("span", { class: "v-rule" }, h("strong", { text: key ? t(key) : row.code }),
        h("span", { class: "muted", text: [row.article, row.instrument].filter(Boolean).join(" ") }),
        row.periodBeg ? h("span", { class: "muted", text: t("drv.periodSpan", row.periodBeg, row.periodEnd || row.periodBeg) }) : null,
        evidenceNodes(app, row.evidence, row.deviceHints)),
      h("span", { class: "v-when", text: row.when }),
      h("span", { class: "v-val", text: limitText(t, row) }),
      fines ? h("span", { class: "v-fine", data: { fine: "" }, text: fine?.priced === false ? t("drv.unpriced") : fineText(app, Number(fine?.driver) || 0) }) : null);
  };
  const list = h("ul", { class: "vlist", data: { list: "violations" } });
  if (vm.rows.length) lazyRows(list, vm.rows.map((r, i) => [r, i]), ([r, i]) => row(r, i), t("drv.showMore"));
  const total = fines ? fineTotals(fineRows) : null;
  return h("section", { class: "card", data: { section: "violations", list: vm.legal ? "legal" : "common" } },
    // Each row is dated by the moment of its finding (the letter dates by the period's begin).
    h("h2", {}, t("drv.violations"), vm.rows.length ? h("span", { class: "muted", data: { field: "date-kind" }, text: ` · ${t("drv.foundAt")}` }) : null),
    vm.rows.length ? list : noViolations(app, vm),
    fines ? h("div", { class: "fines", data: { fines: "" } },
      h("p", {}, h("strong", { text: t("drv.fineTotal", fineText(app, total.driver)) }),
        total.undertaking ? h("span", { text: ` · ${t("drv.fineUndertaking", fineText(app, total.undertaking))}` }) : null,
        total.unpriced ? h("span", { text: ` · ${t("drv.fineUnpriced", total.unpriced)}` }) : null),
      h("p", { class: "muted", data: { field: "fine-caveat" }, text: app.fromGerman(fines.caveat) })) : null);
}

