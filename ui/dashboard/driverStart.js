// What the driver view needs of an analysis before its drawing (later code) has arrived: what a
// reply is, the period an analysis opens with and the settings it depends on. The driver view's
// other helpers (#driverPeriod, #driverModel) come with that drawing.

const list = (value) => (Array.isArray(value) ? value : []);

// The day "yyyy-mm-dd" of a text that begins "dd.mm.yyyy"; "" when it does not.
export function isoDay(text) {
  const m = /^(\d{2})\.(\d{2})\.(\d{4})/.exec(String(text ?? ""));
  return m ? `${m[3]}-${m[2]}-${m[1]}` : "";
}

// The month "yyyy-mm" of such a text; "".
export function monthOf(text) {
  return isoDay(text).slice(0, 7);
}

export const WHOLE = Object.freeze({ kind: "all" });

// The months with anything to show, newest first ("yyyy-mm").
export function monthsOf(analysis) {
  const months = new Set();
  for (const s of list(analysis?.shifts)) if (monthOf(s.date)) months.add(monthOf(s.date));
  for (const s of list(analysis?.activities)) if (monthOf(s.date)) months.add(monthOf(s.date));
  for (const name of Object.keys(analysis?.vehicleMonths ?? {})) {
    const m = /^(\d{2})\.(\d{4})$/.exec(name);
    if (m) months.add(`${m[2]}-${m[1]}`);
  }
  return [...months].sort().reverse();
}

// The period still valid for the analysis: a month it no longer holds becomes the newest one.
export function keepPeriod(period, months) {
  if (period?.kind === "range" || period?.kind === "all") return period;
  if (period?.kind === "month" && months.includes(period.key)) return period;
  return months.length ? { kind: "month", key: months[0] } : WHOLE;
}

// The settings whose change makes the program analyse again: rule set, counting, night rules,
// company and clock.
export function analysisSettingsKey(settings) {
  const s = settings ?? {};
  const night = Object.keys(s).filter((k) => /^night/i.test(k)).sort().map((k) => [k, s[k]]);
  // The search settings decide which downloads of the card the analysis finds.
  const search = [s.scanWholeDisk, s.cardRoots, s.vuRoots];
  return JSON.stringify([s.ruleSet, s.counting, s.companyCountry, s.clockMode, s.clock, night, search]);
}

// What a reply of tachoAnalyze or tachoReadCard is: "driver", "vehicle", "dlc" or "other".
export function replyShape(value) {
  if (value && typeof value === "object" && value.ok === true) {
    if (value.kind !== "vehicle" && (Array.isArray(value.shifts) || typeof value.driver === "string")) return "driver";
    return "vehicle";
  }
  if (value && typeof value === "object" && value.dlc === true) return "dlc";
  return "other";
}
