// Numbers, minutes of the day and times in the page language.
import { offsetMinutes } from "#tz";

export function number(lang, n) {
  return new Intl.NumberFormat(lang).format(n);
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
  return new Intl.DateTimeFormat(lang, { timeZone: "UTC", dateStyle: "medium", timeStyle: "short" }).format(shifted);
}
