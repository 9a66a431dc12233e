// Numbers, minutes of the day and times in the page language.
import { offsetMinutes } from "#tz";

// Formats of the page language, made once each: making one costs far more than using it, and a
// long table formats its cells again on every scrolled frame.
const formats = new Map();
function made(kind, lang, options, make) {
  const key = `${kind}|${lang}|${JSON.stringify(options)}`;
  let format = formats.get(key);
  if (!format) formats.set(key, (format = make()));
  return format;
}

export function numberFormat(lang, options = {}) {
  return made("n", lang, options, () => new Intl.NumberFormat(lang, options));
}

// Dates are shown as given (UTC), the program having shifted them to its clock.
export function dateFormat(lang, options) {
  return made("d", lang, options, () => new Intl.DateTimeFormat(lang, { ...options, timeZone: "UTC" }));
}

export function number(lang, n) {
  return numberFormat(lang).format(n);
}

// "22:00" for 1320; "" for a value outside 0..1439.
export function minuteOfDay(minutes) {
  if (!Number.isInteger(minutes) || minutes < 0 || minutes > 1439) return "";
  return `${String(Math.floor(minutes / 60)).padStart(2, "0")}:${String(minutes % 60).padStart(2, "0")}`;
}

// The minute of the day of "hh:mm" (what a time field gives); -1 when it is none.
export function parseMinuteOfDay(text) {
  const m = /^(\d{1,2}):(\d{2})$/.exec(String(text ?? "").trim());
  if (!m) return -1;
  const hours = Number(m[1]);
  const minutes = Number(m[2]);
  if (hours > 23 || minutes > 59) return -1;
  return hours * 60 + minutes;
}

// A date and time of the program's clock in the page language's form.
export function dateTime(lang, clock, ms) {
  const shifted = new Date(ms + offsetMinutes(clock, ms) * 60000);
  return dateFormat(lang, { dateStyle: "medium", timeStyle: "short" }).format(shifted);
}
