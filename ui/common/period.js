// Month periods as the program names them ("2025-03").

export function monthKey(year, month) {
  return `${String(year).padStart(4, "0")}-${String(month).padStart(2, "0")}`;
}

// { year, month } of a key; null when it is not one.
export function parseMonthKey(key) {
  const m = /^(\d{4})-(\d{2})$/.exec(String(key ?? ""));
  if (!m || Number(m[2]) < 1 || Number(m[2]) > 12) return null;
  return { year: Number(m[1]), month: Number(m[2]) };
}

// The key n months later (earlier for negative n).
export function shiftMonth(key, n) {
  const p = parseMonthKey(key);
  if (!p) return null;
  const index = p.year * 12 + (p.month - 1) + n;
  return monthKey(Math.floor(index / 12), (index % 12) + 1);
}
