// The period a driver view shows and which entries of the analysis belong to it. The cut is the
// one the program's period views make, on the display-clock date texts of the JSON
// ("dd.mm.yyyy", "dd.mm.yyyy hh:mm", "dd.mm.yyyy · hh:mm"):
//   shift, activity → date; common finding, forecast, place, control, special → when;
//   legal violation and fine row → periodBeg, else when; gap → beg;
//   event → every month from start to end ("-" for end means start);
//   vehicles → the month's list in vehicleMonths (a range: uses that touch it).
// Periods: { kind: "all" }, { kind: "month", key: "2025-03" },
// { kind: "range", from: "2025-03-01", to: "2025-03-31" } (both ends included).

import { isoDay, monthOf, monthsOf, keepPeriod, WHOLE } from "#driverStart";

export { isoDay, monthOf, monthsOf, keepPeriod, WHOLE };

// "dd.mm.yyyy" of "yyyy-mm-dd".
export function dotDay(iso) {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(String(iso ?? ""));
  return m ? `${m[3]}.${m[2]}.${m[1]}` : "";
}

// Whether a day ("yyyy-mm-dd") lies in the period; an entry without a readable day belongs only
// to the whole period.
export function dayIn(period, day) {
  if (!period || period.kind === "all") return true;
  if (!day) return false;
  if (period.kind === "month") return day.slice(0, 7) === period.key;
  return day >= period.from && day <= period.to;
}

// Whether the days from..to (both "yyyy-mm-dd") touch the period.
export function spanIn(period, from, to) {
  if (!period || period.kind === "all") return true;
  if (!from) return false;
  const last = to && to >= from ? to : from;
  if (period.kind === "month") return from.slice(0, 7) <= period.key && period.key <= last.slice(0, 7);
  return from <= period.to && last >= period.from;
}

const legalDay = (v) => isoDay(v?.periodBeg) || isoDay(v?.when);
const eventEnd = (e) => (e?.end === "-" || !e?.end ? e?.start : e.end);

// The key of vehicleMonths for a month key ("2025-03" → "03.2025").
export function vehicleMonthName(key) {
  return `${key.slice(5, 7)}.${key.slice(0, 4)}`;
}

const list = (value) => (Array.isArray(value) ? value : []);

// The analysis cut to the period: the same members, lists holding only the period's entries.
export function cutToPeriod(analysis, period) {
  const a = analysis ?? {};
  const by = (items, dayOf) => list(items).filter((item) => dayIn(period, dayOf(item)));
  const out = {
    shifts: by(a.shifts, (s) => isoDay(s.date)),
    activities: by(a.activities, (s) => isoDay(s.date)),
    violations: by(a.violations, (v) => isoDay(v.when)),
    legalViolations: by(a.legalViolations, legalDay),
    forecasts: by(a.forecasts, (f) => isoDay(f.when)),
    coverageGaps: by(a.coverageGaps, (g) => isoDay(g.beg)),
    countries: by(a.countries, (p) => isoDay(p.when)),
    controls: by(a.controls, (c) => isoDay(c.when)),
    specials: by(a.specials, (c) => isoDay(c.when)),
    events: list(a.events).filter((e) => spanIn(period, isoDay(e.start), isoDay(eventEnd(e)))),
    vehicles: vehiclesOf(a, period),
    fineRows: by(a.bussgeld?.rows, legalDay),
  };
  return out;
}

function vehiclesOf(a, period) {
  if (!period || period.kind === "all") return list(a.vehicles);
  if (period.kind === "month") return list(a.vehicleMonths?.[vehicleMonthName(period.key)]);
  return list(a.vehicles).filter((v) => spanIn(period, isoDay(v.first) || isoDay(v.last), isoDay(v.last)));
}

// The period as the program's print, export and letter calls name it: "MM.YYYY", "__all__" or
// "dd.mm.yyyy-dd.mm.yyyy".
export function periodArgument(period) {
  if (!period || period.kind === "all") return "__all__";
  if (period.kind === "month") return vehicleMonthName(period.key);
  return `${dotDay(period.from)}-${dotDay(period.to)}`;
}

// A range from two days, in order; null when either is missing.
export function makeRange(a, b) {
  if (!/^\d{4}-\d{2}-\d{2}$/.test(a ?? "") || !/^\d{4}-\d{2}-\d{2}$/.test(b ?? "")) return null;
  return a <= b ? { kind: "range", from: a, to: b } : { kind: "range", from: b, to: a };
}

// A plain file name: no "/", no control character, no leading ".".
export function plainFileName(text) {
  let name = String(text ?? "").replace(/[\u0000-\u001f\u007f/]/g, " ").replace(/\s+/g, " ").trim();
  while (name.startsWith(".")) name = name.slice(1).trimStart();
  return name;
}
