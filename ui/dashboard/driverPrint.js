// The printed document of the shown period: <div id="printReport">, one A4 page per month in the
// classes and colours of the one-page report, static markup with inline SVG day bars. The
// program captures it with every style element of the page; on screen CSS hides it (never the
// hidden attribute, which the captured copy would keep).
import { h } from "#dom";
import { cutToPeriod, dotDay, isoDay } from "#driverPeriod";
import { clockCaption, ruleTitleKey, noViolationsKey, mayBeIncomplete, sourceGaps, sourceGapText, gapTitleKey, scanGaps, shiftVehicles, ruleSetLabel } from "#driverModel";
import { minutes, hm } from "#dayBars";
import { dayBar, piecesOf, weekdayDate } from "#driverTables";
import { dateFormat, dateTime } from "#format";

// The months a period's pages cover ("yyyy-mm"), oldest first, each with the period it shows.
export function printPages(vm, months) {
  const p = vm.period;
  if (p.kind === "month") return [{ key: p.key, period: p }];
  const keys = [...months].sort();
  // Without a month of data the document still says so on one page.
  if (keys.length === 0) return [{ key: "", period: p }];
  if (p.kind === "all") return keys.map((key) => ({ key, period: { kind: "month", key } }));
  return keys.filter((key) => key >= p.from.slice(0, 7) && key <= p.to.slice(0, 7)).map((key) => ({
    key,
    period: { kind: "range", from: p.from > `${key}-01` ? p.from : `${key}-01`, to: p.to < `${key}-31` ? p.to : `${key}-31` },
  }));
}

function monthTitle(app, key) {
  const [y, m] = key.split("-").map(Number);
  return dateFormat(app.lang(), { month: "long", year: "numeric" }).format(Date.UTC(y, m - 1, 1));
}

// A legal citation with its act, as the other documents give it: the act in the page's language
// before its article, the article alone only under Regulation 561/2006, the rule set the page
// names. A national act keeps its own name.
function citation(app, v) {
  const act = v.instrument ?? v.evidence?.instrument ?? "";
  if (!act || act.includes("561/2006")) return v.article ?? "";
  const name = act === "Directive 2002/15/EC" ? app.t("drv.actWorkingTime") : act;
  return `${name} ${v.article ?? ""}`.trim();
}

// What the printer repeats at the top and bottom of every sheet, so that a loose sheet names the
// driver and the period of the whole document (a whole period's month page runs over sheets too).
function runningTexts(app, vm) {
  const a = vm.analysis;
  const p = vm.period;
  const title = p.kind === "month" ? monthTitle(app, p.key)
    : p.kind === "range" ? `${dotDay(p.from)} – ${dotDay(p.to)}` : a.period || app.t("drv.wholePeriod");
  const who = `${a.driver ?? ""} · ${title}`;
  const meta = (name, content) => h("meta", { attrs: { name: `quorvelin-pdf-${name}`, content } });
  return [meta("header", who), meta("pages", app.t("drv.printPages")),
    meta("footer", `${who}${a.rulesVersion ? ` · ${app.t("drv.rulesVersionShort", a.rulesVersion)}` : ""}`)];
}

// The JSON names a clock only when it is not the default one, UTC+1 with summer time; the printout
// states it either way.
const kDefaultClock = { standardHours: 1, summerTime: true, utc: false };

// The clock in the words of every other document of the program (the company country's zone, as
// the workbook and the sources listing say it), which the settings carry in the page's language;
// the zone's offset only while they do not.
function printedClock(app, a) {
  const s = app.settings?.() ?? {};
  if (typeof s.clockCaption === "string" && s.clockCaption !== "" && s.uiLang === app.lang()) return s.clockCaption;
  return clockCaption(app.t, a.clock ?? kDefaultClock);
}

function pageOf(app, vm, { key, period }) {
  const t = app.t;
  const a = vm.analysis;
  const cut = cutToPeriod(a, period);
  const rows = vm.legal ? cut.legalViolations : cut.violations;
  const driving = cut.shifts.reduce((sum, s) => sum + (minutes(s.drive) || 0), 0);
  const pieces = piecesOf(a);
  const spans = Array.isArray(a.activities) ? a.activities : [];
  const days = [...pieces.keys()].filter((d) => {
    const iso = isoDay(d);
    return period.kind === "month" ? iso.startsWith(period.key) : iso >= period.from && iso <= period.to;
  }).sort((x, y) => isoDay(x).localeCompare(isoDay(y)));
  const title = period.kind === "month" ? monthTitle(app, key)
    : period.kind === "range" ? `${dotDay(period.from)} – ${dotDay(period.to)}` : a.period || t("drv.wholePeriod");
  // Green only for a clean result of a whole analysis; amber where it may lack data, red without any.
  const noneKey = noViolationsKey(cut.activities, mayBeIncomplete(a));
  const clean = rows.length === 0 && noneKey === "drv.noViolations";
  const noneStyle = noneKey === "drv.noViolationsIncomplete" ? " rp-partial" : clean ? "" : " rp-nodata";
  const f = (label, value) => h("div", { class: "rp-f" }, h("div", { class: "l", text: label }), h("div", { class: "v", text: value ?? "" }));
  const s = (label, value, bad) => h("div", { class: "rp-s" }, h("div", { class: `n${bad ? " cr" : ""}`, text: String(value) }), h("div", { class: "k", text: label }));
  return h("section", { class: "page rp rp-page", data: { month: key } },
    h("div", { class: "rp-head" },
      h("div", {}, h("div", { class: "rp-wm", text: "QUORVELIN DDD" }), h("div", { class: "rp-doc", text: t("drv.printTitle", title) })),
      h("div", { class: "rp-rt" }, h("span", { class: `rp-status${rows.length ? "" : clean ? " ok" : noneStyle}` }, h("span", { class: "d" }),
        h("span", { text: rows.length ? t("drv.printViolations", rows.length) : t(noneKey) })),
        h("div", { class: "rp-clock", data: { print: "clock" }, text: printedClock(app, a) }))),
    h("div", { class: "rp-who" }, f(t("nav.driver"), a.driver), f(t("drv.card"), a.card), f(t("drv.period"), title),
      f(t("drv.ruleSet"), ruleSetLabel(t, a)), f(t("drv.created"), dateTime(app.lang(), a.clock, Date.now()))),
    h("div", { class: "rp-summ" }, s(t("drv.tileShifts"), cut.shifts.length), s(t("drv.tileViolations"), rows.length, rows.length > 0),
      s(t("drv.tileDriving"), hm(driving)), s(t("drv.tileAverage"), cut.shifts.length ? hm(driving / cut.shifts.length) : "–")),
    days.length ? h("div", { class: "rp-days" }, h("div", { class: "rp-sec", text: t("drv.dayBars") }),
      days.map((d) => h("div", { class: "rp-day" }, h("span", { class: "rp-dd", text: weekdayDate(app, isoDay(d)) }), dayBar(app, d, pieces.get(d), spans)))) : null,
    h("div", { class: "rp-sec", text: t("drv.shifts") }),
    h("table", { class: "rp-tbl" },
      h("thead", {}, h("tr", {}, [ t("drv.date"), t("drv.begin"), t("drv.end"), t("drv.duration"), t("drv.driving"), t("drv.work"),
        t("drv.standby"), t("drv.rest"), t("drv.vehicle")].map((x, i) => h("th", { class: i === 0 || i === 8 ? "l" : "", text: x })))),
      h("tbody", {}, cut.shifts.map((sh) => h("tr", {},
        h("td", { class: "l", text: weekdayDate(app, isoDay(sh.date)) }), h("td", { text: sh.beg }), h("td", { text: sh.end }), h("td", { text: sh.dur }),
        h("td", { class: "pri", text: sh.drive }), h("td", { text: sh.work }), h("td", { text: sh.standby }), h("td", { text: sh.rest }),
        h("td", { class: "l", text: shiftVehicles(sh) }))))),
    // Each row is dated by the moment of its finding (the letter dates by the period's begin).
    h("div", { class: "rp-viol" }, h("div", { class: "rp-sec", text: rows.length ? `${t("drv.violations")} · ${t("drv.foundAt")}` : t("drv.violations") }),
      rows.length ? rows.map((v) => vm.legal
        ? h("div", { class: "rp-vline lg" }, h("div", { class: "r" }, h("span", { text: ruleTitleKey(v.code) ? t(ruleTitleKey(v.code)) : v.code }),
          h("s", { text: `${citation(app, v)} · ${v.severity ?? ""}${v.severitySource === "OWN" ? ` ${t("drv.ownGrading")}` : ""}` })),
        h("div", { class: "w", text: v.when }), h("div", { class: "val", text: `${v.val} (${v.dir === "min" ? t("drv.min") : t("drv.max")} ${v.lim})` }))
        : h("div", { class: `rp-vline${Number(v.lvl) > 3 ? "" : " warn"}` }, h("div", { class: "c", text: String(v.code) }),
          h("div", { class: "r", text: app.fromGerman(v.rule) }), h("div", { class: "w", text: v.when }),
          h("div", { class: "val", text: `${v.val} (${v.dir === "min" ? t("drv.min") : t("drv.max")} ${v.lim})` })))
        : h("div", { class: `rp-none${noneStyle}`, data: { print: "no-violations" }, text: t(noneKey) })),
    incompleteBlock(app, a),
    cut.coverageGaps.length ? h("div", { class: "rp-gap" }, h("div", { class: "rp-sec", text: t("drv.gaps") }),
      cut.coverageGaps.map((g) => h("div", { class: "rp-gline" }, h("div", { class: "r", text: app.fromGerman(g.cause) }),
        h("div", { class: "w", text: `${g.beg} – ${g.end}` }), h("div", { class: "val", text: g.dur })))) : null);
}

// The files that gave less than a whole download, as the view's completeness banner names them.
// The banner's lines on paper: the search's, then each download's.
function incompleteBlock(app, a) {
  const scan = scanGaps(a).map(([key, ...args]) => app.t(key, ...args));
  const gaps = sourceGaps(a);
  if (scan.length === 0 && gaps.length === 0) return null;
  const names = Array.isArray(a?.scanNamesNotText) ? a.scanNamesNotText.filter((n) => typeof n === "string") : [];
  const lines = [...scan, ...names.map((n) => app.t("file.causeNameNotText") + n), ...gaps.map((gap) => sourceGapText(app.t, gap))];
  return h("div", { class: "rp-gap", data: { print: "incomplete" } },
    h("div", { class: "rp-sec", text: app.t(scan.length ? "drv.incompleteTitle" : gapTitleKey(gaps)) }),
    lines.map((line) => h("div", { class: "rp-gline" }, h("div", { class: "r", text: line }))));
}

export function buildPrintReport(app, vm, months) {
  return h("div", { attrs: { id: "printReport" }, class: "print-report" }, runningTexts(app, vm),
    printPages(vm, months).map((p) => pageOf(app, vm, p)));
}

// Puts the document of the period into the page, replacing the one before; outside the view so
// that a redraw while the program captures it leaves it alone.
export function placePrintReport(app, vm) {
  const months = [...new Set((Array.isArray(vm.analysis.shifts) ? vm.analysis.shifts : []).map((s) => isoDay(s.date).slice(0, 7))
    .concat((Array.isArray(vm.analysis.activities) ? vm.analysis.activities : []).map((s) => isoDay(s.date).slice(0, 7))))].filter(Boolean);
  const report = buildPrintReport(app, vm, months);
  document.getElementById("printReport")?.remove();
  document.body.append(report);
  return report;
}
