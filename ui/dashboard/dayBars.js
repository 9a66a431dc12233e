// The geometry of the 24-hour day bars: activity spans of the analysis JSON ({date, beg, end,
// dur, type, card}, display-clock texts) cut into pieces of one day each on a 1440-unit axis of
// clock minutes. A span that crosses k midnights, k = round((begin + duration − end) / 1440),
// is split at local midnight; the pieces sit where the clock says, so a 23- or 25-hour day
// stays right, and the minutes of the last piece are what the duration leaves, so the pieces
// of a span always add up to its duration.

export const DAY = 1440;

// Activity codes of the JSON: 0 rest, 1 availability, 2 work, 3 driving, 4 unknown.
export const REST = 0;
export const AVAILABILITY = 1;
export const WORK = 2;
export const DRIVING = 3;
export const UNKNOWN = 4;

// Bar height as a share of the full height: the activity reads without colour.
export function heightOf(type) {
  return { [DRIVING]: 1, [WORK]: 0.75, [AVAILABILITY]: 0.5, [REST]: 0.25 }[type] ?? 1;
}

// Minutes of "hh:mm" (also of "hhh:mm" durations); NaN when it is none.
export function minutes(text) {
  const m = /^(\d{1,5}):(\d{2})$/.exec(String(text ?? "").trim());
  return m ? Number(m[1]) * 60 + Number(m[2]) : NaN;
}

// "dd.mm.yyyy" n days after the given one.
export function addDays(date, n) {
  const m = /^(\d{2})\.(\d{2})\.(\d{4})$/.exec(String(date ?? ""));
  if (!m) return "";
  const d = new Date(Date.UTC(Number(m[3]), Number(m[2]) - 1, Number(m[1]) + n));
  const two = (v) => String(v).padStart(2, "0");
  return `${two(d.getUTCDate())}.${two(d.getUTCMonth() + 1)}.${d.getUTCFullYear()}`;
}

// The pieces of one span: [{ date, from, to, minutes, type, card, index }], empty ones left out.
export function splitSpan(span, index = 0) {
  const begin = minutes(span.beg);
  const end = minutes(span.end);
  const length = minutes(span.dur);
  if (![begin, end, length].every(Number.isFinite) || begin >= DAY || end > DAY) return [];
  const type = Number.isInteger(span.type) ? span.type : UNKNOWN;
  const card = span.card !== false;
  const k = Math.max(0, Math.round((begin + length - end) / DAY));
  const pieces = [];
  if (k === 0) {
    pieces.push({ date: span.date, from: begin, to: Math.max(begin, end), minutes: length });
  } else {
    let left = length;
    for (let day = 0; day <= k; day++) {
      const from = day === 0 ? begin : 0;
      const to = day === k ? end : DAY;
      const own = day === k ? left : Math.min(left, to - from);
      left -= own;
      pieces.push({ date: addDays(span.date, day), from, to, minutes: own });
    }
    // A span ending at midnight leaves nothing on the next day; the hour a 25-hour day adds
    // stays with the day that had it.
    const last = pieces[pieces.length - 1];
    if (last.to === 0) {
      pieces.pop();
      pieces[pieces.length - 1].minutes += last.minutes;
    }
  }
  return pieces.filter((p) => p.to > p.from || p.minutes > 0).map((p) => ({ ...p, type, card, index }));
}

// The pieces of every span by day, in drawing order: JSON order, unknown on top.
export function piecesByDay(activities) {
  const days = new Map();
  (Array.isArray(activities) ? activities : []).forEach((span, i) => {
    for (const piece of splitSpan(span, i)) {
      if (!days.has(piece.date)) days.set(piece.date, []);
      days.get(piece.date).push(piece);
    }
  });
  for (const pieces of days.values())
    pieces.sort((a, b) => (a.type === UNKNOWN) - (b.type === UNKNOWN) || a.index - b.index);
  return days;
}

// Minutes per activity of a day's pieces: { 0: rest, 1: …, 3: driving, 4: unknown }.
export function dayTotals(pieces) {
  const totals = { [REST]: 0, [AVAILABILITY]: 0, [WORK]: 0, [DRIVING]: 0, [UNKNOWN]: 0 };
  for (const p of pieces) totals[p.type in totals ? p.type : UNKNOWN] += p.minutes;
  return totals;
}

// The rectangle of a piece in a bar of the given width and height (y from the top).
export function rectOf(piece, width, height) {
  const h = height * heightOf(piece.type);
  return { x: (piece.from / DAY) * width, width: ((piece.to - piece.from) / DAY) * width, y: height - h, height: h };
}

// "hh:mm" of minutes (durations may pass 24 h).
export function hm(total) {
  const m = Math.max(0, Math.round(total));
  return `${String(Math.floor(m / 60)).padStart(2, "0")}:${String(m % 60).padStart(2, "0")}`;
}
