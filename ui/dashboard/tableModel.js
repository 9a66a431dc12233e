// The pure side of the long tables: sorting by a column (the reply's order until a column is
// chosen), the status chips that filter rows, and the window of rows a scrolled table draws.

// The next sort after a click on a column: ascending, then descending, then the reply's order.
export function nextSort(current, key) {
  if (!current || current.key !== key) return { key, dir: 1 };
  if (current.dir === 1) return { key, dir: -1 };
  return null;
}

// Values compare as numbers when both are numbers, else as texts in the page language; empty
// values (null, "", undefined) always come last, whichever the direction.
export function compareValues(a, b, collator) {
  const emptyA = a === null || a === undefined || a === "";
  const emptyB = b === null || b === undefined || b === "";
  if (emptyA || emptyB) return emptyA === emptyB ? 0 : emptyA ? 1 : -1;
  if (typeof a === "number" && typeof b === "number") return a - b;
  return collator.compare(String(a), String(b));
}

// The rows in the chosen order; equal rows keep the reply's order. value(row, key) gives the
// value a column sorts by. Without a sort the rows come back as they are.
export function sortRows(rows, sort, value, lang = "de") {
  if (!sort) return rows;
  const collator = new Intl.Collator(lang, { numeric: true, sensitivity: "base" });
  const indexed = rows.map((row, i) => [row, i]);
  indexed.sort(([a, i], [b, j]) => {
    const va = value(a, sort.key);
    const vb = value(b, sort.key);
    const emptyA = va === null || va === undefined || va === "";
    const emptyB = vb === null || vb === undefined || vb === "";
    if (emptyA !== emptyB) return emptyA ? 1 : -1;
    return (compareValues(va, vb, collator) * sort.dir) || i - j;
  });
  return indexed.map(([row]) => row);
}

// The rows whose status is among the chosen chips; no chip chosen shows every row.
export function filterByStatus(rows, chosen, statusOf = (row) => row.statusKey) {
  if (!chosen || chosen.size === 0) return rows;
  return rows.filter((row) => chosen.has(statusOf(row)));
}

// Turns one chip on or off; gives a new set.
export function toggleChip(chosen, key) {
  const next = new Set(chosen ?? []);
  if (next.has(key)) next.delete(key); else next.add(key);
  return next;
}

// How many rows of each status there are, for the chips' counts.
export function statusCounts(rows, statusOf = (row) => row.statusKey) {
  const counts = {};
  for (const row of rows) counts[statusOf(row)] = (counts[statusOf(row)] ?? 0) + 1;
  return counts;
}

// The rows a table of fixed row height draws: the visible ones and `extra` on each side.
// { first, last } with last exclusive.
export function windowRange(scrollTop, viewHeight, rowHeight, total, extra = 10) {
  if (total <= 0 || rowHeight <= 0) return { first: 0, last: 0 };
  const top = Math.max(0, Math.floor(scrollTop / rowHeight) - extra);
  const shown = Math.ceil(Math.max(0, viewHeight) / rowHeight) + 2 * extra;
  const first = Math.min(top, Math.max(0, total - 1));
  return { first, last: Math.min(total, first + shown) };
}
