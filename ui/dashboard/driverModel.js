// What the driver view makes of the analysis JSON beyond the period cut: which violation list it
// shows, the title of a legal violation's code, severities, fines of the shown rows, the days a
// month's calendar marks and the settings whose change needs a new analysis.
import { isoDay } from "#driverPeriod";
import { analysisSettingsKey, replyShape } from "#driverStart";

export { analysisSettingsKey, replyShape };

// A shift's end date and vehicles sit in its "pdf" object of the analysis JSON; the end date is
// the begin date when the shift has none.
export function shiftVehicles(shift) {
  return shift?.pdf?.veh ?? "";
}

function shiftEndDate(shift) {
  return shift?.pdf?.edate || shift?.date;
}

// The km of a vehicle row of the analysis: a number, "inUse" while the end reading is not set
// (null: the vehicle was still in use at the download), null when no distance can be told.
export function vehicleKm(v) {
  if (v?.odoEnd === null) return "inUse";
  const ok = Number.isInteger(v?.odoStart) && Number.isInteger(v?.odoEnd) && v.odoEnd >= v.odoStart;
  return ok ? v.odoEnd - v.odoStart : null;
}

// "yyyy-mm-dd hh:mm" of a JSON text "dd.mm.yyyy[ ·] hh:mm"; "" when it is none.
function stamp(text) {
  const day = isoDay(text);
  const time = /(\d{2}:\d{2})\s*$/.exec(String(text ?? ""));
  return day && time ? `${day} ${time[1]}` : "";
}

// How many of the shown violation rows a shift owns: those whose time lies within the shift, a
// legal row by the begin of its period when it has one.
export function ownedViolations(shift, rows, legal) {
  const from = `${isoDay(shift.date)} ${shift.beg}`;
  const to = `${isoDay(shiftEndDate(shift))} ${shift.end}`;
  return rows.filter((row) => {
    const at = legal ? stamp(row.periodBeg) || stamp(row.when) : stamp(row.when);
    return at && at >= from && at <= to;
  }).length;
}

// The legal list unless the rule set is the EU one and the counting setting is "common".
export function usesLegalList(analysis, counting) {
  return analysis?.ruleSet !== "eu" || counting !== "common";
}

// The title key of a legal violation's code; the order decides overlapping codes (the report's
// own order: "night_worker.daily_cap" before "night_work", "over_48h_average" before
// "weekly_working_time"). null: the code itself is shown.
const TITLES = [
  [["driving_without_break"], "drv.rule_withoutBreak"],
  [["daily_driving", "driving.daily"], "drv.rule_dailyDriving"],
  [["weekly_driving", "driving.weekly"], "drv.rule_weeklyDriving"],
  [["fortnight_driving", "driving.fortnight"], "drv.rule_fortnightDriving"],
  [["daily_rest.reduced_too_short"], "drv.rule_dailyRestShort"],
  [["daily_rest.regular_required_too_short"], "drv.rule_regularRestShort"],
  [["daily_rest.split_second_part_short"], "drv.rule_splitRestShort"],
  [["weekly_rest.start_late"], "drv.rule_weeklyRestLate"],
  [["weekly_rest.second_reduced_in_pair"], "drv.rule_twoReduced"],
  [["night_worker.daily_average"], "drv.rule_nightAverage"],
  [["night_worker.daily_cap"], "drv.rule_nightCap"],
  [["night_work"], "drv.rule_nightWork"],
  [["over_48h_average"], "drv.rule_over48"],
  [["weekly_working_time", "working_time.over_60h"], "drv.rule_over60"],
  [["six_hours_consecutive"], "drv.rule_sixHours"],
  [["breaks.total_insufficient"], "drv.rule_breaks"],
  [["working_time.avg_26w"], "drv.rule_average"],
  [["working_time.over_max"], "drv.rule_overMax"],
];

export function ruleTitleKey(code) {
  const id = String(code ?? "");
  for (const [needles, key] of TITLES) if (needles.some((n) => id.includes(n))) return key;
  return null;
}

// Severity rank, worst highest: legal codes MI < SI < VSI < MSI; unclassified 0.
const RANK = { MI: 1, SI: 2, VSI: 3, MSI: 4 };
export function severityRank(code) {
  return RANK[code] ?? 0;
}

// The rank of a common finding: above level 3 critical (4), else a warning (1).
export function commonRank(level) {
  return Number(level) > 3 ? 4 : 1;
}

// The day a violation row belongs to (as the period cut reads it).
export function violationDay(row, legal) {
  return legal ? isoDay(row.periodBeg) || isoDay(row.when) : isoDay(row.when);
}

// The worst rank per day of the shown rows: Map "yyyy-mm-dd" → rank.
export function worstByDay(rows, legal) {
  const days = new Map();
  for (const row of rows) {
    const day = violationDay(row, legal);
    if (!day) continue;
    const rank = legal ? severityRank(row.severity) : commonRank(row.lvl);
    days.set(day, Math.max(days.get(day) ?? -1, rank));
  }
  return days;
}

// The fines of the shown fine rows: totals and how many rows have no price.
export function fineTotals(rows) {
  let driver = 0;
  let undertaking = 0;
  let unpriced = 0;
  for (const row of rows) {
    if (row.priced === false) unpriced += 1;
    driver += Number(row.driver) || 0;
    undertaking += Number(row.undertaking) || 0;
  }
  return { driver, undertaking, unpriced };
}

// The days a coverage gap covers from its begin to its end ("yyyy-mm-dd" each).
export function gapDays(gap) {
  const from = isoDay(gap?.beg);
  const to = isoDay(gap?.end) || from;
  if (!from) return [];
  const days = [];
  const d = new Date(`${from}T00:00:00Z`);
  for (let i = 0; i < 400; i++) {
    const day = d.toISOString().slice(0, 10);
    if (day > to) break;
    days.push(day);
    d.setUTCDate(d.getUTCDate() + 1);
  }
  return days;
}

// The distinguishing sign of a tachograph nation code (1 "A" … 56 "KG"); "" for any other.
const SIGNS = ["", "A", "AL", "AND", "ARM", "AZ", "B", "BG", "BIH", "BY", "CH", "CY", "CZ", "D", "DK", "E", "EST", "F",
  "FIN", "FL", "FO", "UK", "GE", "GR", "H", "HR", "I", "IRL", "IS", "KZ", "L", "LT", "LV", "M", "MC", "MD", "MK", "N",
  "NL", "P", "PL", "RO", "RSM", "RUS", "S", "SK", "SLO", "TM", "TR", "UA", "V", "YU", "MNE", "SRB", "UZ", "TJ", "KG"];
export function nationSign(code) {
  return Number.isInteger(code) && code > 0 && code < SIGNS.length ? SIGNS[code] : "";
}

// The text key of a card's specific condition: 1 and 2 begin and end a time out of scope, 3 and
// 4 a ferry or train crossing (its end only a second-generation card records); null for others.
const SPECIALS = { 1: "drv.spOutBegin", 2: "drv.spOutEnd", 3: "drv.spFerryBegin", 4: "drv.spFerryEnd" };
export function specialKey(type) {
  return SPECIALS[type] ?? null;
}

// "D (13)" for a nation code; the number alone when it has no sign.
export function nationText(code) {
  const sign = nationSign(code);
  return sign ? `${sign} (${code})` : code === undefined || code === null ? "" : String(code);
}

// The clock the document's times are given in, in the page language.
export function clockCaption(t, clock) {
  if (clock.utc === true) return t("drv.clockUtc");
  const hours = Number(clock.standardHours) || 0;
  const zone = `UTC${hours < 0 ? "−" : "+"}${Math.abs(hours)}`;
  return clock.summerTime ? t("drv.clockSummer", zone) : t("drv.clockPlain", zone);
}

// True when one of the activities holds a known activity (type 0–3; 4 is nothing known): a
// period without one has no activity data and never reads as free of violations.
export function hasActivityData(activities) {
  return Array.isArray(activities) && activities.some((s) => Number(s?.type) >= 0 && Number(s?.type) <= 3);
}

const RULE_SET_LABELS = { eu: "drv.ruleSetEu", ch_arv1: "drv.ruleSetArv1", ch_arv2: "drv.ruleSetArv2" };

// The rule set's short label in the page language; the reply's own label for a rule set the
// page tables do not name.
export function ruleSetLabel(t, analysis) {
  const key = RULE_SET_LABELS[analysis?.ruleSet];
  return key ? t(key) : String(analysis?.ruleSetLabel ?? "");
}

// The name of a language in the picker's table, else its own name as the browser knows it
// ("Русский" for a letter in Russian, which the page itself does not offer); the code only when
// neither knows it.
export function languageName(table, code) {
  const named = table?.langs?.[code]?.name;
  if (named) return named;
  try {
    const own = new Intl.DisplayNames([code], { type: "language" }).of(code);
    if (own && own !== code) return own.charAt(0).toLocaleUpperCase(code) + own.slice(1);
  } catch {
    // not a code the browser knows
  }
  return code;
}

// The text key of "no violations" for the shown activities: the no-data text where nothing
// was recorded, and one that says so where the analysis may lack data it reads (see
// mayBeIncomplete), never the clean one then.
export function noViolationsKey(activities, incomplete = false) {
  if (!hasActivityData(activities)) return "drv.noActivityData";
  return incomplete ? "drv.noViolationsIncomplete" : "drv.noViolations";
}

// The card records a missing-record entry can name, as the page's texts call them.
const RECORD_KEYS = new Map([
  [0x0501, "rec.application"], [0x0520, "rec.identification"], [0x050e, "rec.cardDownload"], [0x0521, "rec.licence"],
  [0x0502, "rec.events"], [0x0503, "rec.faults"], [0x0504, "rec.activities"], [0x0505, "rec.vehicles"],
  [0x0506, "rec.places"], [0x0507, "rec.currentUsage"], [0x0508, "rec.control"], [0x0522, "rec.conditions"],
  [0x0523, "rec.vehicleUnits"], [0x0524, "rec.gnss"],
]);
// The records the analysis does not read: a download without them lacks them, its analysis is whole.
const UNREAD_RECORDS = new Set([0x0507, 0x0523, 0x0524]);

// "EF 0x0504 (Gen1)" is record 0x0504 of the first generation, "EF 0x0504" of the second; null for
// any other entry.
export function namedCardRecord(entry) {
  const m = /^EF 0x([0-9A-F]{4})( \(Gen1\))?$/.exec(String(entry));
  return m ? { fid: parseInt(m[1], 16), generation: m[2] ? 1 : 2 } : null;
}

export function recordFeedsAnalysis(entry) {
  const record = namedCardRecord(entry);
  return !record || !UNREAD_RECORDS.has(record.fid);
}

function namedOfGeneration(entries, generation) {
  return entries.map(namedCardRecord).filter((r) => r && r.generation === generation && RECORD_KEYS.has(r.fid)).map((r) => r.fid);
}

// Both identification records of a generation gone: the download lacks that application.
const wholePart = (fids) => fids.includes(0x0501) && fids.includes(0x0520);
function inWholePart(entries, entry) {
  const record = namedCardRecord(entry);
  return record !== null && wholePart(namedOfGeneration(entries, record.generation));
}

// A unit download's entry: "TREP 0x02" alone (nothing but the overview), or with the first and
// last day of a run of missing days.
function unitEntryWords(t, entry, day) {
  const m = /^TREP 0x(?:02|32)(?: (\d{4}-\d{2}-\d{2})(?:\.\.(\d{4}-\d{2}-\d{2}))?)?$/.exec(String(entry));
  if (!m) return null;
  if (!m[1]) return t("rec.vuOverviewOnly");
  return m[2] ? t("rec.vuDays", day(m[1]), day(m[2])) : t("rec.vuDay", day(m[1]));
}

// The records that missing-record entries name, in words a clerk reads: grouped by the card's
// generation, a generation without its identification records named as the whole part; a unit's
// missing days as dates. `day` writes an ISO date for the page; entries of nothing known stay.
export function missingRecordWords(t, entries, day = (iso) => iso) {
  const list = Array.isArray(entries) ? entries.filter((e) => typeof e === "string") : [];
  const parts = [];
  for (const generation of [1, 2]) {
    const fids = namedOfGeneration(list, generation);
    if (fids.length === 0) continue;
    if (wholePart(fids)) parts.push(t(generation === 1 ? "rec.wholeGen1" : "rec.wholeGen2"));
    else parts.push(t(generation === 1 ? "rec.gen1" : "rec.gen2", fids.map((fid) => t(RECORD_KEYS.get(fid))).join(", ")));
  }
  for (const entry of list) {
    const record = namedCardRecord(entry);
    if (record && RECORD_KEYS.has(record.fid)) continue;
    parts.push(unitEntryWords(t, entry, day) ?? entry);
  }
  return parts.join("; ");
}

// What each download of the analysis lacks, one entry per line: files that are not complete and
// the searched folders' cut downloads that name no card. { key, args, records, reason, affects }:
// the line's text key, its arguments, the missing-record entries its last argument names (see
// sourceGapText), the text key of a verdict's words that ends its arguments instead, and whether
// the analysis reads what is missing.
export function sourceGaps(analysis) {
  const out = [];
  for (const f of Array.isArray(analysis?.sourceFiles) ? analysis.sourceFiles : []) {
    if (!f || f.complete === true) continue;
    const name = String(f.name ?? "");
    if (f.state === "cut") out.push({ key: "drv.sourceCut", args: [name], affects: true });
    else if (f.state === "skipped") out.push({ key: "drv.sourceSkipped", args: [name], affects: true });
    else if (f.state === "damaged") out.push({ key: "drv.sourceDamaged", args: [name], affects: true });
    else if (f.state === "multiple") out.push({ key: "drv.sourceSeveral", args: [name], affects: true });
    else if (f.state === "trailing") out.push({ key: "drv.sourceTrailing", args: [name], affects: true });
    else if (f.state === "stray") out.push({ key: "drv.sourceStray", args: [name], affects: true });
    else if (f.state === "tampered") out.push({ key: "drv.sourceTampered", args: [name], affects: true });
    else {
      // Analysed, but its check could not be made while another file's confirmed it.
      if (typeof f.unchecked === "string" && f.unchecked)
        out.push({ key: "drv.sourceUnchecked", args: [name], reason: UNCHECKED_KEYS[f.unchecked] ?? "drv.uncheckedUnreadable", affects: true });
      if (!Array.isArray(f.activityBlocks) || f.activityBlocks.length === 0)
        out.push({ key: "drv.sourceNoActivity", args: [name], affects: true });
      const missing = Array.isArray(f.missingRecords) ? f.missingRecords.filter((m) => typeof m === "string") : [];
      // A missing part is named once, with what the analysis reads.
      const read = missing.filter((m) => recordFeedsAnalysis(m) || inWholePart(missing, m));
      const unread = missing.filter((m) => !read.includes(m));
      if (read.length) out.push({ key: "drv.sourceLacks", args: [name], records: read, affects: true });
      if (unread.length) out.push({ key: "drv.sourceLacksUnused", args: [name], records: unread, affects: false });
    }
  }
  const unreadable = Array.isArray(analysis?.unreadableFiles) ? analysis.unreadableFiles : [];
  if (unreadable.length) out.push({ key: "drv.unreadableFiles", args: [unreadable.join(", ")], affects: true });
  return out;
}

// The words of a verdict under which an analysed file could not be checked.
export const UNCHECKED_KEYS = {
  no_signatures: "drv.uncheckedNoSignatures",
  unknown_root: "drv.uncheckedUnknownRoot",
  expired: "drv.uncheckedExpired",
  unreadable: "drv.uncheckedUnreadable",
};

// One line of sourceGaps in the page's language.
export function sourceGapText(t, gap) {
  if (gap.reason) return t(gap.key, ...gap.args, t(gap.reason));
  return gap.records ? t(gap.key, ...gap.args, missingRecordWords(t, gap.records)) : t(gap.key, ...gap.args);
}

// The search's facts that leave the analysis possibly incomplete, one [text key, ...arguments]
// each: a group not resolved, folders or files not read, a search cancelled or cut short.
export function scanGaps(a) {
  const out = [];
  if (a?.groupResolved === false) out.push(["drv.groupUnresolved"]);
  if (a?.scanFoldersUnreadable > 0) out.push(["drv.foldersUnreadable", a.scanFoldersUnreadable]);
  if (a?.scanFilesUnreadable > 0) out.push(["drv.filesUnreadable", a.scanFilesUnreadable]);
  if (a?.scanFilesNotDownloaded > 0) out.push(["drv.filesNotDownloaded", a.scanFilesNotDownloaded]);
  if (a?.scanCancelled === true) out.push(["drv.scanCancelled"]);
  if (a?.scanCutShort === true) out.push(a.scanCutShortAt ? ["drv.scanCutShortAt", a.scanCutShortAt] : ["drv.scanCutShort"]);
  return out;
}

// Whether the analysis may lack something it reads: a line of the search, or a download's gap in
// what the analysis reads. A download that lacks only what the analysis does not read leaves it whole.
export function mayBeIncomplete(a) {
  return scanGaps(a).length > 0 || sourceGaps(a).some((g) => g.affects);
}

// The heading above lines: that the analysis may be incomplete when one of them names something it
// reads, else that a download is incomplete.
export function gapTitleKey(gaps) {
  return gaps.some((g) => g.affects) ? "drv.incompleteTitle" : "drv.downloadIncompleteTitle";
}
