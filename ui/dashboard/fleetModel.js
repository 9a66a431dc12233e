// The pure side of the fleet views: the statuses of the deadline and retention rows, the days
// texts, the sort values of their columns, the scan facts of the banners and the retention
// months typed in.
import { dateFormat } from "#format";

export const DEADLINE_STATUSES = ["overdue", "dueSoon", "ok", "nichtBewertbar"];
export const RETENTION_STATUSES = ["pflichtig", "erfuellt", "nichtBewertbar"];

// A row's days: "in 5 days", "today", "overdue for 3 days" as { key, n }; none for rows that
// cannot be assessed. `soonKey` names the text of days still to come.
export function daysText(row, { soonKey = "fleet.inDays", todayKey = "fleet.today", lateKey = "fleet.overdueDays" } = {}) {
  if (!row || row.assessable !== true || typeof row.daysRemaining !== "number") return null;
  if (row.daysRemaining > 0) return { key: soonKey, n: row.daysRemaining };
  if (row.daysRemaining === 0) return { key: todayKey, n: 0 };
  return { key: lateKey, n: -row.daysRemaining };
}

// The value a column sorts by: dates by their UTC seconds, the status by its rank.
export function rowValue(row, key, statuses = DEADLINE_STATUSES) {
  switch (key) {
    case "status": {
      const rank = statuses.indexOf(row.statusKey);
      return rank < 0 ? statuses.length : rank;
    }
    case "last": return typeof row.lastUtc === "number" ? row.lastUtc : null;
    case "due": return typeof row.dueUtc === "number" ? row.dueUtc : null;
    case "keepUntil": return typeof row.keepUntilUtc === "number" ? row.keepUntilUtc : null;
    case "days": return row.assessable === true && typeof row.daysRemaining === "number" ? row.daysRemaining : null;
    default: return row[key] ?? null;
  }
}

// What a scan of the folders left out, as [{ key, n }] for the banner.
export function scanFacts(scan) {
  if (!scan || typeof scan !== "object") return [];
  const list = [
    ["cardRootsUnreadable", "fleet.cardRootsUnreadable"], ["vuRootsUnreadable", "fleet.vuRootsUnreadable"],
    ["cardFoldersUnreadable", "fleet.foldersUnreadable"], ["vuFoldersUnreadable", "fleet.foldersUnreadable"],
    ["cardFilesUnreadable", "fleet.filesUnreadable"], ["vuFilesUnreadable", "fleet.filesUnreadable"],
    ["cardFilesSetAside", "fleet.filesSetAside"], ["vuFilesSetAside", "fleet.filesSetAside"],
    ["vuFilesSkipped", "fleet.filesSkipped"],
  ];
  const facts = new Map();
  for (const [field, key] of list) {
    const n = Number(scan[field] ?? 0);
    if (n > 0) facts.set(key, (facts.get(key) ?? 0) + n);
  }
  const out = [...facts].map(([key, n]) => ({ key, n }));
  if (scan.incomplete === true && out.length === 0) out.push({ key: "fleet.incomplete", n: 0 });
  return out;
}

// The retention period of the settings as the page words it: whole years as years, else months.
export function retentionPeriod(months) {
  const m = Number.isInteger(months) && months > 0 ? months : 0;
  return m > 0 && m % 12 === 0 ? { key: "ret.periodYears", n: m / 12 } : { key: "ret.periodMonths", n: m };
}

// The months typed into the retention field: a whole number 0…600, else null.
export function retentionMonthsInput(text) {
  const trimmed = String(text ?? "").trim();
  if (!/^\d{1,3}$/.test(trimmed)) return null;
  const n = Number(trimmed);
  return n <= 600 ? n : null;
}

// The text of a searched folder's status.
const ROOT_STATUS = {
  complete: "fleet.rootComplete", incomplete: "fleet.rootIncomplete", unreadable: "fleet.rootUnreadable",
  notReady: "fleet.rootNotReady", notReached: "fleet.rootNotReached", notSearched: "fleet.rootNotSearched",
};
export const rootStatusKey = (status) => ROOT_STATUS[status] ?? "fleet.rootUnreadable";

// The walk facts of a directory or search reply: [{ key, n }].
export function walkFacts(reply) {
  if (!reply || typeof reply !== "object") return [];
  const facts = [];
  if (reply.cancelled) facts.push({ key: "fleet.walkCancelled", n: 0 });
  else if (reply.cutShort) facts.push({ key: "fleet.walkCutShort", n: 0 });
  if (reply.foldersUnreadable > 0) facts.push({ key: "fleet.foldersUnreadable", n: reply.foldersUnreadable });
  if (reply.filesUnreadable > 0) facts.push({ key: "fleet.filesUnreadable", n: reply.filesUnreadable });
  return facts;
}

// A directory progress report as one line's numbers: the phase and its counts.
export function directoryProgressLine(p) {
  if (!p || typeof p !== "object") return null;
  if (p.phase === "read") return { key: "dir.progressRead", args: [p.read ?? 0, p.toRead ?? 0, p.drivers ?? 0, p.vehicles ?? 0] };
  if (p.phase === "save") return { key: "dir.progressSave", args: [p.drivers ?? 0, p.vehicles ?? 0] };
  return { key: "dir.progressWalk", args: [p.folders ?? 0, p.files ?? 0, p.tacho ?? 0] };
}

// A time of the directory (UTC seconds) as a date of the page language; "" for none.
export function dayOf(lang, seconds) {
  if (typeof seconds !== "number" || seconds <= 0) return "";
  return dateFormat(lang, { dateStyle: "medium" }).format(new Date(seconds * 1000));
}
