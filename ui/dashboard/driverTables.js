// The day bars and the tables of an opened driver: shifts, gaps, vehicles, events, controls,
// countries, specials and night work. Long lists render lazily, about 60 rows at a time.
import { h, lazyDetails } from "#dom";
import { actionButton } from "#states";
import { isoDay } from "#driverPeriod";
import { nationText, ownedViolations, shiftVehicles, specialKey, vehicleKm } from "#driverModel";
import { dayTotals, rectOf, hm, piecesByDay, REST, AVAILABILITY, WORK, DRIVING, UNKNOWN } from "#dayBars";
import { writeForm } from "#driverActions";
import { dateFormat } from "#format";

// The day pieces of an analysis and its days in order ([date, iso]), made once per analysis.
const piecesCache = new WeakMap();
export function piecesOf(analysis) {
  if (!piecesCache.has(analysis)) piecesCache.set(analysis, piecesByDay(analysis.activities));
  return piecesCache.get(analysis);
}
const daysCache = new WeakMap();
function daysOf(analysis) {
  if (!daysCache.has(analysis)) {
    daysCache.set(analysis, [...piecesOf(analysis).keys()].map((date) => [date, isoDay(date)]).filter(([, iso]) => iso)
      .sort((a, b) => a[1].localeCompare(b[1])));
  }
  return daysCache.get(analysis);
}

const NS = "http://www.w3.org/2000/svg";
const STEP = 60;
const BAR_HEIGHT = 40;

// "Mo., 31.03.2025" for "2025-03-31" (or without the weekday).
export function weekdayDate(app, iso, withDay = true) {
  const [y, m, d] = iso.split("-").map(Number);
  const date = `${String(d).padStart(2, "0")}.${String(m).padStart(2, "0")}.${y}`;
  if (!withDay) return date;
  return `${dateFormat(app.lang(), { weekday: "short" }).format(Date.UTC(y, m - 1, d))} ${date}`;
}

// Appends rows STEP at a time: the next ones when the end of the list comes into sight (or its
// button is pressed).
export function lazyRows(container, items, make, moreLabel) {
  let shown = 0;
  const button = h("button", { class: "btn small more", attrs: { type: "button" }, data: { action: "show-more" }, text: moreLabel });
  // The button sits in an element the list may hold.
  const tag = container.tagName;
  const more = tag === "TBODY" ? h("tr", {}, h("td", { attrs: { colspan: 12 } }, button)) : tag === "UL" ? h("li", {}, button) : button;
  const addMore = () => {
    const next = items.slice(shown, shown + STEP);
    shown += next.length;
    more.before(...next.map(make));
    if (shown >= items.length) {
      observer?.disconnect();
      more.remove();
    }
  };
  container.append(more);
  button.addEventListener("click", addMore);
  const observer = typeof IntersectionObserver === "function" ? new IntersectionObserver((entries) => {
    if (entries.some((e) => e.isIntersecting)) addMore();
  }, { rootMargin: "400px" }) : null;
  addMore();
  if (shown < items.length) observer?.observe(more);
  return container;
}

const TYPE_KEYS = { [DRIVING]: "drv.driving", [WORK]: "drv.work", [AVAILABILITY]: "drv.standby", [REST]: "drv.rest", [UNKNOWN]: "drv.unknown" };

function svg(tag, attrs) {
  const el = document.createElementNS(NS, tag);
  for (const [k, v] of Object.entries(attrs)) el.setAttribute(k, String(v));
  return el;
}

let hatchSerial = 0;

// One day's bar: a 1440-unit axis, heights by activity, unknown hatched as in the legend. A
// known activity while no card was inserted keeps its activity's look (the legend has no other)
// and says so in its title.
export function dayBar(app, date, pieces, spans) {
  const t = app.t;
  const totals = dayTotals(pieces);
  const label = `${date}: ${[DRIVING, WORK, AVAILABILITY, REST, UNKNOWN]
    .map((type) => `${t(TYPE_KEYS[type])} ${hm(totals[type])}`).join(", ")}`;
  const hatch = `hatch-${++hatchSerial}`;
  const root = svg("svg", { viewBox: `0 0 1440 ${BAR_HEIGHT}`, preserveAspectRatio: "none", class: "daybar", role: "img", "aria-label": label });
  // The hatch only where a piece needs it: a month of bars is redrawn on every period change.
  if (pieces.some((piece) => piece.type === UNKNOWN)) {
    const pattern = svg("pattern", { id: hatch, width: 12, height: 12, patternUnits: "userSpaceOnUse", patternTransform: "rotate(45)" });
    pattern.append(svg("rect", { width: 12, height: 12, class: "hatch-bg" }), svg("line", { x1: 0, y1: 0, x2: 0, y2: 12, class: "hatch-line" }));
    const defs = svg("defs", {});
    defs.append(pattern);
    root.append(defs);
  }
  // Every two hours a line, every six a stronger one: two paths instead of thirteen lines.
  const gridPath = (major) => [0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24]
    .filter((hour) => (hour % 6 === 0) === major).map((hour) => `M${hour * 60} 0V${BAR_HEIGHT}`).join("");
  root.append(svg("path", { d: gridPath(false), class: "grid" }), svg("path", { d: gridPath(true), class: "grid major" }));
  for (const piece of pieces) {
    const r = rectOf(piece, 1440, BAR_HEIGHT);
    const rect = svg("rect", {
      x: r.x.toFixed(2), y: r.y.toFixed(2), width: Math.max(r.width, 0.5).toFixed(2), height: r.height.toFixed(2),
      class: `act act-${piece.type}${piece.card === false ? " nocard" : ""}`,
      "data-type": piece.type, "data-minutes": piece.minutes, "data-x0": piece.from, "data-x1": piece.to,
    });
    // Inline, so that it wins over the activity colour of the style sheet.
    if (piece.type === UNKNOWN) rect.setAttribute("style", `fill:url(#${hatch})`);
    const span = spans[piece.index] ?? {};
    const zone = span.begZ ? ` (${span.begZ}${span.endZ && span.endZ !== span.begZ ? ` → ${span.endZ}` : ""})` : "";
    const title = svg("title", {});
    title.textContent = `${t(TYPE_KEYS[piece.type] ?? "drv.unknown")}: ${span.date ?? ""} ${span.beg ?? ""} – ${span.end ?? ""}, ${span.dur ?? ""}${zone}${piece.card === false ? `, ${t("drv.noCard")}` : ""}`;
    rect.append(title);
    root.append(rect);
  }
  return root;
}

function dayTable(app, pieces, spans) {
  const t = app.t;
  const seen = new Set();
  const rows = [];
  for (const p of pieces) {
    if (seen.has(p.index)) continue;
    seen.add(p.index);
    const s = spans[p.index] ?? {};
    rows.push(h("tr", {}, h("td", { text: t(TYPE_KEYS[p.type] ?? "drv.unknown") }), h("td", { text: `${s.date ?? ""} ${s.beg ?? ""}` }),
      h("td", { text: s.end ?? "" }), h("td", { text: s.dur ?? "" }), h("td", { text: s.card === false ? t("drv.noCard") : "" })));
  }
  return h("table", { class: "rates compact" },
    h("thead", {}, h("tr", {}, [ t("drv.activity"), t("drv.begin"), t("drv.end"), t("drv.duration"), ""].map((x) => h("th", { text: x })))),
    h("tbody", {}, rows));
}

export function dayBarsSection(app, vm) {
  const t = app.t;
  const all = piecesOf(vm.analysis);
  const spans = Array.isArray(vm.analysis.activities) ? vm.analysis.activities : [];
  const p = vm.period;
  const days = daysOf(vm.analysis).filter(([, iso]) => p.kind === "all" || (p.kind === "month" ? iso.startsWith(p.key) : iso >= p.from && iso <= p.to))
    .map(([date]) => date);
  const list = h("div", { class: "daybars", data: { list: "days" } });
  if (days.length) {
    lazyRows(list, days, (date) => h("div", { class: "day", data: { date } },
      h("span", { class: "day-date", text: weekdayDate(app, isoDay(date)) }),
      dayBar(app, date, all.get(date), spans),
      lazyDetails({ class: "day-table" }, t("drv.table"), () => dayTable(app, all.get(date), spans))), t("drv.showMore"));
  }
  return h("section", { class: "card", data: { section: "days" } },
    h("h2", { text: t("drv.dayBars") }),
    h("div", { class: "legend", attrs: { "aria-hidden": "true" } },
      [DRIVING, WORK, AVAILABILITY, REST, UNKNOWN].map((type) => h("span", { class: `key act-${type}`, text: t(TYPE_KEYS[type]) })),
      h("span", { class: "axis", text: "0 – 6 – 12 – 18 – 24" })),
    days.length ? list : h("p", { class: "muted", text: t("drv.noDays") }));
}

export function shiftTable(app, vm) {
  const t = app.t;
  const heads = [ t("drv.date"), t("drv.begin"), t("drv.end"), t("drv.duration"), t("drv.driving"), t("drv.work"),
    t("drv.standby"), t("drv.rest"), t("drv.vehicle"), t("drv.violationsShort")];
  const body = h("tbody", { data: { list: "shifts" } });
  if (vm.cut.shifts.length) {
    lazyRows(body, vm.cut.shifts, (s) => {
      const owned = ownedViolations(s, vm.rows, vm.legal);
      return h("tr", { data: { shift: s.date } },
        h("td", { class: "l", text: weekdayDate(app, isoDay(s.date)) }), h("td", { text: s.beg }), h("td", { text: s.end }),
        h("td", { text: s.dur }), h("td", { class: "pri", text: s.drive }), h("td", { text: s.work }), h("td", { text: s.standby }),
        h("td", { text: s.rest }), h("td", { class: "l", text: shiftVehicles(s) }), h("td", { class: owned ? "bad" : "", text: owned ? String(owned) : "" }));
    }, t("drv.showMore"));
  }
  return h("section", { class: "card", data: { section: "shifts" } },
    h("h2", { text: t("drv.shifts") }),
    vm.cut.shifts.length ? h("div", { class: "scroll-x" }, h("table", { class: "rates shifts" },
      h("thead", {}, h("tr", {}, heads.map((x, i) => h("th", { class: i === 0 || i === 8 ? "l" : "", text: x })))), body))
      : h("p", { class: "muted", text: t("drv.noShifts") }));
}

function table(app, name, title, heads, rows, extra) {
  if (rows.length === 0) return null;
  return h("section", { class: "card", data: { section: name } },
    h("h2", { text: title }),
    h("div", { class: "scroll-x" }, h("table", { class: "rates compact" },
      h("thead", {}, h("tr", {}, heads.map((x) => h("th", { text: x })))),
      h("tbody", {}, rows.map((cells) => h("tr", {}, cells.map((c) => h("td", { text: c ?? "" }))))))),
    extra ?? null);
}

export function gapsSection(app, vm) {
  const t = app.t;
  const gaps = vm.cut.coverageGaps;
  if (gaps.length === 0) return null;
  const formOk = vm.period.kind !== "range";
  return table(app, "gaps", t("drv.gaps"), [ t("drv.begin"), t("drv.end"), t("drv.duration"), t("drv.cause")],
    gaps.map((g) => [`${g.beg}${g.begZ ? ` ${g.begZ}` : ""}`, g.end, g.dur, app.fromGerman(g.cause)]),
    h("div", { class: "actions" }, actionButton(app, {
      name: "gap-form", label: t("drv.form"), needs: "tachoBescheinigung", disabled: !formOk, run: () => writeForm(app, vm),
    })));
}


function kmText(t, km) {
  return km === "inUse" ? t("drv.inUse") : km === null ? "" : String(km);
}

export function listSections(app, vm) {
  const t = app.t;
  const { cut } = vm;
  const place = (type) => (type === 0 || type === 2 ? t("drv.placeBegin") : type === 1 || type === 3 ? t("drv.placeEnd") : String(type));
  return [
    table(app, "vehicles", t("drv.vehicles"), [ t("drv.plate"), t("drv.nation"), t("drv.firstUse"), t("drv.lastUse"), t("drv.km")],
      cut.vehicles.map((v) => [v.plate, nationText(v.nation), v.first, v.last,
        kmText(t, vehicleKm(v))])),
    table(app, "events", t("drv.events"), [ t("drv.event"), t("drv.begin"), t("drv.end"), t("drv.plate")],
      cut.events.map((e) => [app.fromGerman(e.typeName || String(e.type)), e.start, e.end, e.plate])),
    table(app, "controls", t("drv.controls"), [ t("drv.when"), t("drv.controlCard"), t("drv.plate"), t("drv.checkedFrom"), t("drv.checkedTo")],
      cut.controls.map((c) => [c.when, c.card, c.plate, c.begin, c.end])),
    table(app, "countries", t("drv.countries"), [ t("drv.when"), t("drv.entry"), t("drv.country"), t("drv.odometer")],
      cut.countries.map((p) => [p.when, place(p.type), nationText(p.country), String(p.odometer ?? "")])),
    table(app, "specials", t("drv.specials"), [ t("drv.when"), t("drv.condition")],
      cut.specials.map((s) => [s.when, specialKey(s.type) ? t(specialKey(s.type)) : String(s.type)])),
  ];
}

export function nightSection(app, analysis) {
  const t = app.t;
  const night = analysis.night;
  if (!night || typeof night !== "object") return null;
  const rules = Array.isArray(night.rules) ? night.rules : [];
  const years = Array.isArray(night.germanYears) ? night.germanYears : [];
  const open = Array.isArray(night.notCheckable) ? night.notCheckable : [];
  return h("section", { class: "card", data: { section: "night" } },
    h("h2", { text: t("drv.night") }),
    rules.length ? h("ul", { class: "plain" }, rules.map((r) => h("li", { class: "line" },
      h("span", { data: { field: "night-rule" }, text: r.label ? app.fromGerman(r.label) : [r.instrument, r.article].filter(Boolean).join(" ") }),
      h("span", { class: "muted", text: [r.windowStart && r.windowEnd ? `${r.windowStart}–${r.windowEnd}` : "", r.from || r.to ? `${r.from ?? ""} – ${r.to ?? ""}` : ""].filter(Boolean).join(" · ") })))) : null,
    years.length ? h("div", {}, h("h3", { text: t("drv.nightYears") }),
      h("ul", { class: "plain" }, years.map((y) => h("li", { class: "line" },
        h("span", { text: String(y.year) }), h("span", { text: t("drv.nights", y.nights) }),
        y.workerFrom ? h("span", { class: "muted", text: t("drv.nightWorkerFrom", y.workerFrom) }) : null)))) : null,
    open.length ? h("div", {}, h("h3", { text: t("drv.notCheckable") }),
      h("ul", { class: "plain" }, open.map((n) => h("li", { class: "line" },
        h("span", { text: `${n.beg} – ${n.end}` }), h("span", { text: n.val }), h("span", { class: "muted", text: app.fromGerman(n.reason) }))))) : null);
}

