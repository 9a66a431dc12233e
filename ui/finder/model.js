// The finder page's pure parts: the query object of the form, times in a reply's zone, the
// geometry of the activity lanes and the speed curve, the roles of a match and the queue of
// signature checks. No DOM, no globals.
import { offsetMinutes, zoneLabel } from "#tz";

export const DAY = 86400;

// The clock of a reply's zone: standard hours plus EU summer time unless it says otherwise.
export function zoneClock(zone) {
  const hours = Number.isFinite(zone?.standardHours) ? zone.standardHours : 0;
  return { standardHours: hours, summerTime: zone?.summerTime !== false, utc: false };
}

// A whole hour 0..24 from a field, or null when the field is empty or holds anything else.
function hourOf(text) {
  const s = String(text ?? "").trim();
  if (!/^\d{1,2}$/.test(s)) return null;
  const n = Number(s);
  return n <= 24 ? n : null;
}

// The query object of the form's fields: the texts always, the date members only with a
// valid date, the hours only when given. Integers throughout.
export function queryFromForm({ plate = "", name = "", vin = "", date = "", hStart = "", hEnd = "" }) {
  const q = { plate: String(plate).trim(), name: String(name).trim(), vin: String(vin).trim() };
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(String(date).trim());
  if (!m) return q;
  const [y, mo, d] = [Number(m[1]), Number(m[2]), Number(m[3])];
  const check = new Date(Date.UTC(y, mo - 1, d));
  if (y < 1 || check.getUTCMonth() !== mo - 1 || check.getUTCDate() !== d) return q;
  Object.assign(q, { y, mo, d });
  const from = hourOf(hStart);
  const to = hourOf(hEnd);
  if (from !== null && from < 24) q.hStart = from;
  if (to !== null && to > 0) q.hEnd = to;
  return q;
}

// Whether the query names anything at all (an empty form searches nothing).
export function hasSubject(q) {
  return q.plate !== "" || q.name !== "" || q.vin !== "" || q.y !== undefined;
}

function pad(n) {
  return String(n).padStart(2, "0");
}

function shifted(zone, seconds) {
  const ms = seconds * 1000;
  return new Date(ms + offsetMinutes(zoneClock(zone), ms) * 60000);
}

// "14:05" of the instant in the reply's zone.
export function clockTime(zone, seconds) {
  const d = shifted(zone, seconds);
  return `${pad(d.getUTCHours())}:${pad(d.getUTCMinutes())}`;
}

// "17.05.2024" of the instant in the reply's zone.
export function dayText(zone, seconds) {
  const d = shifted(zone, seconds);
  return `${pad(d.getUTCDate())}.${pad(d.getUTCMonth() + 1)}.${d.getUTCFullYear()}`;
}

// Whether the zone's offset changes within [from, to]: a span across a summer-time switch.
export function touchesSwitch(zone, from, to) {
  const clock = zoneClock(zone);
  if (!(to > from)) return false;
  return offsetMinutes(clock, from * 1000) !== offsetMinutes(clock, to * 1000);
}

// The time of an instant of a span; with the zone's label when the span touches a switch, so
// that the doubled or missing hour reads unambiguously.
export function spanTime(zone, seconds, near) {
  const text = clockTime(zone, seconds);
  return near ? `${text} ${zoneLabel(zoneClock(zone), seconds * 1000)}` : text;
}

// "17.05.2024 14:05" of the instant in the reply's zone, with the zone's label when `near`.
export function stamp(zone, seconds, near) {
  const ms = seconds * 1000;
  const clock = zoneClock(zone);
  const d = new Date(ms + offsetMinutes(clock, ms) * 60000);
  const text = `${pad(d.getUTCDate())}.${pad(d.getUTCMonth() + 1)}.${d.getUTCFullYear()} ${pad(d.getUTCHours())}:${pad(d.getUTCMinutes())}`;
  return near ? `${text} ${zoneLabel(clock, ms)}` : text;
}

// "from – to" of a span in the zone; the date is added to an end on another local day.
export function spanText(zone, from, to, { openText = "" } = {}) {
  const near = touchesSwitch(zone, from, to);
  const start = `${dayText(zone, from)} ${spanTime(zone, from, near)}`;
  if (!(to > 0)) return `${start} – ${openText}`;
  const end = dayText(zone, to) === dayText(zone, from) ? spanTime(zone, to, near)
    : `${dayText(zone, to)} ${spanTime(zone, to, near)}`;
  return `${start} – ${end}`;
}

// The role of a match: taken from a card, the co-driver slot, or the driver.
export function roleOf(match) {
  if (match.source === "C") return "cardDriver";
  if (match.slot === 1) return "coDriver";
  return "driver";
}

// How high an activity stands in its lane, as a part of the lane: driving highest, then work,
// availability and rest.
export const ACTIVITY_HEIGHT = [0.3, 0.5, 0.72, 1];
export const ACTIVITY_CLASS = ["rest", "avail", "work", "drive"];

function activityIndex(a) {
  return Number.isInteger(a) && a >= 0 && a <= 3 ? a : 3;
}

// The bars of both lanes on the day's axis [dayStart, dayEnd): x and width in seconds from
// dayStart, spans clipped to the day, empty ones dropped. Lane 0 is the driver slot, lane 1 the
// co-driver slot.
export function laneBars(rows, dayStart, dayEnd) {
  const lanes = [[], []];
  for (const row of rows ?? []) {
    const from = Math.max(row.start, dayStart);
    const to = Math.min(row.end, dayEnd);
    if (!(to > from)) continue;
    const lane = row.slot === 1 ? 1 : 0;
    const a = activityIndex(row.activity);
    lanes[lane].push({
      x: from - dayStart, w: to - from, activity: a, kind: ACTIVITY_CLASS[a],
      height: ACTIVITY_HEIGHT[a], card: row.card === true, start: row.start, end: row.end,
    });
  }
  return lanes;
}

// A span on the day's axis, clipped: { x, w } in seconds from dayStart, or null outside.
export function clipSpan(from, to, dayStart, dayEnd) {
  const a = Math.max(from, dayStart);
  const b = Math.min(to, dayEnd);
  return b > a ? { x: a - dayStart, w: b - a } : null;
}

// The speed curve on the day's axis: the runs of consecutive minutes (a missing minute breaks
// them), the line of the highest speeds as an SVG path, and the area of the averages. x in
// seconds from dayStart, y in km/h downwards from `top`.
export function speedRuns(minutes, dayStart, dayEnd) {
  const runs = [];
  let run = null;
  let last = null;
  for (const m of minutes ?? []) {
    if (!(m.t >= dayStart && m.t < dayEnd)) continue;
    if (run === null || last === null || m.t - last > 60) {
      run = [];
      runs.push(run);
    }
    run.push(m);
    last = m.t;
  }
  return runs;
}

function num(n) {
  return Number.isInteger(n) ? String(n) : n.toFixed(1);
}

export function speedPaths(minutes, dayStart, dayEnd, top) {
  const runs = speedRuns(minutes, dayStart, dayEnd);
  const y = (kmh) => num(top - Math.min(kmh, top));
  let line = "";
  let area = "";
  for (const run of runs) {
    const x0 = run[0].t - dayStart;
    const x1 = run[run.length - 1].t + 60 - dayStart;
    line += `M${x0} ${y(run[0].max)}`;
    for (const m of run) line += `H${m.t - dayStart}V${y(m.max)}`;
    line += `H${x1}`;
    area += `M${x0} ${top}`;
    for (const m of run) area += `V${y(m.avg)}H${m.t + 60 - dayStart}`;
    area += `V${top}H${x0}Z`;
  }
  return { line, area, runs: runs.length };
}

// The top of the speed scale: the highest speed rounded up to 20 km/h, at least 100.
export function speedTop(minutes) {
  let max = 0;
  for (const m of minutes ?? []) max = Math.max(max, m.max);
  return Math.max(100, Math.ceil(max / 20) * 20);
}

// The window title after a search: the vehicle or driver and the day.
export function titleFor(q) {
  const who = q.plate || q.vin || q.name;
  const day = q.y !== undefined ? `${pad(q.d)}.${pad(q.mo)}.${q.y}` : "";
  return [who, day].filter(Boolean).join(" · ");
}

// The files of a result in row order, each once.
export function filesInOrder(matches) {
  const seen = new Set();
  const out = [];
  for (const m of matches ?? []) {
    if (typeof m.file === "string" && m.file !== "" && !seen.has(m.file)) {
      seen.add(m.file);
      out.push(m.file);
    }
  }
  return out;
}

// The signature checks of one result, strictly one after the other: each file's answer is
// handed to `show` in the order of the files. reset() drops what is still waiting; an answer
// that belongs to an earlier result is never shown.
export function createBadgeQueue(verify, show) {
  let generation = 0;
  return {
    async run(files) {
      const mine = ++generation;
      for (const file of files) {
        if (mine !== generation) return;
        let answer;
        try {
          answer = await verify(file);
        } catch {
          answer = { ok: false };
        }
        if (mine !== generation) return;
        if (answer === null || answer === undefined) continue;
        show(file, answer);
      }
    },
    reset() {
      generation++;
    },
  };
}

// The badge of a verdict: authentic, tampered, or not verifiable (also for {"ok":false}).
export function badgeKind(answer) {
  if (answer && answer.ok === true && answer.authentic === true) return "authentic";
  if (answer && answer.ok === true && answer.tamperEvidence === true) return "tampered";
  return "unverifiable";
}

// The base name of a path.
export function baseName(path) {
  const s = String(path ?? "");
  return s.slice(s.lastIndexOf("/") + 1) || s;
}

// Whether a language code from the program may be used at all.
export function plainLanguageCode(code) {
  return typeof code === "string" && /^[A-Za-z-]{1,8}$/.test(code);
}
