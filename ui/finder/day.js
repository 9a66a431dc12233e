// The vehicle unit's day of a query reply: the activity lanes of both slots with the searched
// span and the searched row, the source files as a strip, the speed curve, and the day's lists.
// Drawn as SVG on one time axis (x in seconds of the local day, stretched to the width);
// labels are HTML placed in per cent of the same axis.
import { h } from "#dom";
import { laneBars, clipSpan, speedPaths, speedTop, clockTime, spanText, baseName } from "#finderModel";

const NS = "http://www.w3.org/2000/svg";
const LANE = 40;

function s(tag, attrs = {}, ...children) {
  const el = document.createElementNS(NS, tag);
  for (const [name, value] of Object.entries(attrs)) if (value !== undefined && value !== null) el.setAttribute(name, String(value));
  for (const child of children.flat()) if (child) el.append(child);
  return el;
}

function axisSvg(width, height, cls, label) {
  return s("svg", {
    class: cls, viewBox: `0 0 ${width} ${height}`, preserveAspectRatio: "none", role: "img", "aria-label": label,
  });
}

// Hour marks under the axis, every 3 hours of the local day (a 23- or 25-hour day keeps its
// own marks at the hours the zone shows).
function hourMarks(zone, dayStart, dayEnd) {
  const span = dayEnd - dayStart;
  const marks = [];
  for (let t = dayStart; t <= dayEnd; t += 3 * 3600) {
    marks.push(h("span", { class: "tick", attrs: { style: `left:${((t - dayStart) / span) * 100}%` },
      text: t === dayEnd ? "24:00" : clockTime(zone, t) }));
  }
  return h("div", { class: "ticks", attrs: { "aria-hidden": "true" } }, marks);
}

function gridLines(svg, dayStart, dayEnd, height) {
  for (let t = dayStart + 3600; t < dayEnd; t += 3600) {
    const x = t - dayStart;
    svg.append(s("line", { x1: x, x2: x, y1: 0, y2: height, class: (x % (3 * 3600)) === 0 ? "grid major" : "grid",
      "vector-effect": "non-scaling-stroke" }));
  }
}

export function lanesChart(app, reply) {
  const t = app.t;
  const { dayStart, dayEnd, start, end } = reply.window;
  const span = dayEnd - dayStart;
  const activity = reply.activity;
  const lanes = laneBars(activity.day, dayStart, dayEnd);
  const height = LANE * 2 + 8;
  const svg = axisSvg(span, height, "lanes", t("finder.day.title"));
  svg.dataset.chart = "lanes";
  svg.append(s("defs", {}, s("pattern", { id: "nocard", width: 900, height: 8, patternUnits: "userSpaceOnUse",
    patternTransform: "rotate(0)" }, s("rect", { width: 900, height: 4, class: "hatch" }))));
  gridLines(svg, dayStart, dayEnd, height);
  // The searched span, shaded over both lanes.
  const searched = clipSpan(start, end > start ? end : start + 60, dayStart, dayEnd);
  if (searched) svg.append(s("rect", { x: searched.x, y: 0, width: searched.w, height, class: "searched", "data-searched": "" }));
  lanes.forEach((bars, lane) => {
    const base = LANE * (lane + 1) + lane * 8;
    svg.append(s("line", { x1: 0, x2: span, y1: base, y2: base, class: "baseline", "vector-effect": "non-scaling-stroke" }));
    // One path per activity (and one for the bars without a card): a day that changes every
    // minute stays a handful of elements.
    const paths = new Map();
    let hatch = "";
    for (const bar of bars) {
      const barHeight = Math.round(bar.height * (LANE - 4));
      const d = `M${bar.x} ${base}v${-barHeight}h${bar.w}v${barHeight}z`;
      paths.set(bar.kind, (paths.get(bar.kind) ?? "") + d);
      if (!bar.card) hatch += d;
    }
    for (const [kind, d] of paths) svg.append(s("path", { d, class: `act ${kind}`, "data-activity": kind, "data-slot": lane }));
    if (hatch) svg.append(s("path", { d: hatch, class: "nocard", fill: "url(#nocard)", "data-nocard": lane }));
  });
  // The row of the searched moment, outlined over its whole period.
  if (activity.found && activity.at) {
    const at = activity.at;
    const span2 = clipSpan(at.from, at.to, dayStart, dayEnd);
    if (span2) {
      const lane = at.slot === 1 ? 1 : 0;
      const base = LANE * (lane + 1) + lane * 8;
      svg.append(s("rect", { x: span2.x, y: base - LANE + 1, width: span2.w, height: LANE - 1, class: "at",
        "vector-effect": "non-scaling-stroke", "data-at": "", "data-begin": at.from, "data-until": at.to }));
    }
  }
  const labels = h("div", { class: "lane-labels", attrs: { "aria-hidden": "true" } },
    h("span", { text: t("finder.role.driver") }), h("span", { text: t("finder.role.coDriver") }));
  return h("div", { class: "chart" }, labels, h("div", { class: "plot" }, svg, hourMarks(reply.zone, dayStart, dayEnd)));
}

export function legend(app) {
  const t = app.t;
  return h("ul", { class: "legend" },
    ["drive", "work", "avail", "rest"].map((k) => h("li", {}, h("span", { class: `swatch ${k}` }), t(`finder.act.${k}`))),
    h("li", {}, h("span", { class: "swatch nocard" }), t("finder.day.noCard")),
    h("li", {}, h("span", { class: "swatch searched" }), t("finder.day.searched")),
    h("li", {}, h("span", { class: "swatch at" }), t("finder.day.atRow")));
}

// The source files of the day as a strip on the same axis.
export function fileStrip(app, reply) {
  const { dayStart, dayEnd } = reply.window;
  const span = dayEnd - dayStart;
  const items = (reply.activity.files ?? []).map((f) => {
    const part = clipSpan(f.start, f.end, dayStart, dayEnd);
    if (!part) return null;
    return h("span", { class: "file", attrs: { style: `left:${(part.x / span) * 100}%;width:${(part.w / span) * 100}%`,
      title: f.path }, data: { file: f.path }, text: baseName(f.path) });
  });
  return h("div", { class: "strip", attrs: { "aria-label": app.t("finder.day.files") } }, items);
}

export function speedChart(app, reply, minutes) {
  const t = app.t;
  const { dayStart, dayEnd } = reply.window ?? { dayStart: 0, dayEnd: 0 };
  const span = dayEnd - dayStart;
  const top = speedTop(minutes);
  const svg = axisSvg(span, top, "speed", t("finder.day.speed"));
  svg.dataset.chart = "speed";
  gridLines(svg, dayStart, dayEnd, top);
  for (let v = 50; v < top; v += 50)
    svg.append(s("line", { x1: 0, x2: span, y1: top - v, y2: top - v, class: "grid", "vector-effect": "non-scaling-stroke" }));
  const { line, area, runs } = speedPaths(minutes, dayStart, dayEnd, top);
  svg.dataset.runs = String(runs);
  if (area) svg.append(s("path", { d: area, class: "avg" }));
  if (line) svg.append(s("path", { d: line, class: "max", "vector-effect": "non-scaling-stroke" }));
  const scale = h("div", { class: "scale", attrs: { "aria-hidden": "true" } },
    h("span", { text: `${top} km/h` }), h("span", { text: "0" }));
  const key = h("ul", { class: "legend" },
    h("li", {}, h("span", { class: "swatch max" }), t("finder.col.max")),
    h("li", {}, h("span", { class: "swatch avg" }), t("finder.col.avg")));
  return h("div", {}, h("div", { class: "chart" }, scale, h("div", { class: "plot" }, svg, hourMarks(reply.zone, dayStart, dayEnd))), key);
}

// One list of the day as a small table; nothing when it is empty.
function table(title, head, rows, name) {
  if (rows.length === 0) return null;
  return h("div", { class: "daylist", data: { list: name } }, h("h3", { text: title }),
    h("table", { class: "grid-table" }, h("thead", {}, h("tr", {}, head.map((x) => h("th", { text: x })))),
      h("tbody", {}, rows.map((r) => h("tr", {}, r.map((x) => h("td", { text: x })))))));
}

export function dayLists(app, reply) {
  const t = app.t;
  const de = app.fromGerman;
  const z = reply.zone;
  const v = reply.vuDetail;
  const at = (sec) => spanText(z, sec, sec).split(" – ")[0];
  const km = (n) => (Number.isFinite(n) ? `${app.number(n)} km` : "");
  const span = (b, e) => (e > b ? spanText(z, b, e) : at(b));
  return h("div", { class: "lists" },
    table(t("finder.list.places"), [
      t("finder.col.time"), t("finder.col.kind"), t("finder.col.country"), t("finder.col.odometer")],
      (v.places ?? []).map((p) => [at(p.time), de(p.typeName), de(p.country), km(p.odometer)]), "places"),
    table(t("finder.list.conditions"), [
      t("finder.col.time"), t("finder.col.kind")],
      (v.conditions ?? []).map((c) => [at(c.time), de(c.typeName)]), "conditions"),
    table(t("finder.list.borders"), [
      t("finder.col.time"), t("finder.col.begin"), t("finder.col.end"), t("finder.col.odometer")],
      (v.borders ?? []).map((b) => [at(b.time), de(b.from), de(b.to), km(b.odometer)]), "borders"),
    table(t("finder.list.loads"), [
      t("finder.col.time"), t("finder.col.kind"), t("finder.col.odometer")],
      (v.loads ?? []).map((l) => [at(l.time), de(l.typeName), km(l.odometer)]), "loads"),
    table(t("finder.list.events"), [
      t("finder.col.span"), t("finder.col.kind"), ""],
      (v.events ?? []).map((e) => [span(e.begin, e.end), de(e.typeName), e.fault ? t("finder.list.fault") : t("finder.list.event")]), "events"),
    table(t("finder.list.overspeed"), [
      t("finder.col.span"), t("finder.col.max"), t("finder.col.avg")],
      (v.overspeed ?? []).map((o) => [span(o.begin, o.end), `${o.max} km/h`, `${o.avg} km/h`]), "overspeed"));
}
