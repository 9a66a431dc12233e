// The pure side of the vehicle view: which page text stands for each code of the vehicle JSON,
// what the search banner must say and the month choice.

import { UNCHECKED_KEYS } from "#driverModel";

export const ALL_MONTHS = "__all__";

// The month choice: the whole period first, then the reply's months ("MM.YYYY") as they came.
export function monthChoices(months) {
  return [ALL_MONTHS, ...(Array.isArray(months) ? months.filter((m) => typeof m === "string" && m !== "") : [])];
}

const NO_CARD_KINDS = { 0: "veh.kindNoCard", 1: "veh.kindWorkshop", 2: "veh.kindNoDriving" };
const CARD_TYPES = { 1: "veh.cardDriver", 2: "veh.cardWorkshop" };
const LOG_KINDS = { 0: "veh.logEvent", 1: "veh.logFault", 2: "veh.logOverspeed", 3: "veh.logTime" };
const ODO_FLAGS = { 1: "veh.odoBack", 2: "veh.odoJump", 3: "veh.odoNoDriving" };

export const noCardKindKey = (kind) => NO_CARD_KINDS[kind] ?? null;
export const cardTypeKey = (type) => CARD_TYPES[type] ?? "veh.cardOther";
export const logKindKey = (kind) => LOG_KINDS[kind] ?? null;

// The remark of an odometer row: its flag, else a gap, else the incomplete day of a download.
export function odometerRemarkKey(row) {
  if (ODO_FLAGS[row.flag]) return ODO_FLAGS[row.flag];
  if (row.gap) return null;
  return row.complete === false ? "veh.odoPartDay" : null;
}

// The classes of an odometer row: a gap row, a flagged row, a negative distance.
export function odometerRowKind(row) {
  if (row.gap) return "gap";
  if (typeof row.km === "number" && row.km < 0) return "negative";
  if (row.flag) return "flagged";
  return "";
}

// The driving without card rows: those of kind 0 first (the ones the counter counts), each group
// in the reply's order.
export function noCardRows(rows) {
  const list = Array.isArray(rows) ? rows : [];
  return [...list.filter((r) => r.kind === 0), ...list.filter((r) => r.kind !== 0)];
}

// What the search for the vehicle's other downloads leaves unsaid: [{ key, n?, text? }].
export function searchFacts(search) {
  if (!search || typeof search !== "object") return [];
  const facts = [];
  if (search.cancelled) facts.push({ key: "veh.searchCancelled" });
  if (search.cutShort) facts.push(search.cutShortAt ? { key: "veh.searchCutShortAt", text: search.cutShortAt } : { key: "veh.searchCutShort" });
  if (search.foldersUnreadable > 0) facts.push({ key: "veh.foldersUnreadable", n: search.foldersUnreadable });
  if (search.filesUnreadable > 0) facts.push({ key: "veh.filesUnreadable", n: search.filesUnreadable });
  return facts;
}

// The words the driver view names a set-aside file with, by the reason a reply gives for it; the
// fleet overviews name their set-aside files the same way.
export const SET_ASIDE_KEYS = { multiple: "drv.sourceSeveral", trailing: "drv.sourceTrailing", stray: "drv.sourceStray", tampered: "drv.sourceTampered", damaged: "drv.sourceDamaged" };

// The downloads of the vehicle its open found and did not analyse, one line each in the words the
// driver view names a set-aside file with: [text key, file name]. A reason without its own words
// still names the file as not analysed.
export function setAsideLines(search) {
  const files = Array.isArray(search?.setAside) ? search.setAside : [];
  return files.filter((f) => f && typeof f === "object")
    .map((f) => [SET_ASIDE_KEYS[f.reason] ?? "drv.sourceSkipped", String(f.name ?? "")]);
}

// The downloads of the vehicle analysed although they could not be checked beside one that was
// confirmed, one line each in the words the driver view names such a file with: [text key, file
// name, text key of the verdict's words].
export function uncheckedLines(search) {
  const files = Array.isArray(search?.sourceFiles) ? search.sourceFiles : [];
  return files.filter((f) => f && typeof f === "object" && typeof f.unchecked === "string" && f.unchecked)
    .map((f) => ["drv.sourceUnchecked", String(f.name ?? ""), UNCHECKED_KEYS[f.unchecked] ?? "drv.uncheckedUnreadable"]);
}

// The signature badge: its text key and tone from the check's code, and the parts of the
// download that are missing.
const BADGES = {
  authentic: ["veh.sigAuthentic", "good"],
  tampered: ["veh.sigTampered", "bad"],
  no_signatures: ["veh.sigNone", "plain"],
  unknown_root: ["veh.sigUnknownRoot", "plain"],
  expired: ["veh.sigExpired", "plain"],
};
export function signatureBadge(verify) {
  if (!verify || verify.ok !== true) return null;
  const code = typeof verify.code === "string" ? verify.code : verify.status;
  const [key, tone] = BADGES[code] ?? ["veh.sigUnreadable", "plain"];
  // What the download lacks is said beside the verdict, whatever the verdict is.
  const missing = Array.isArray(verify.missingRecords) ? verify.missingRecords.filter((m) => typeof m === "string") : [];
  return { key, tone, missing };
}

// A file name stem for the vehicle's documents: the plate, else the VIN, else "Fahrzeug".
export function documentName(view, fallback = "Fahrzeug") {
  const raw = String(view?.plate || view?.vin || fallback).trim();
  const clean = raw.replace(/[\\/:*?"<>|\u0000-\u001f]+/g, "_").replace(/\s+/g, "_");
  return clean === "" || /^\.+$/.test(clean) ? fallback : clean;
}

// The distinguishing sign of a registration nation code ("D" for 13); "" for none.
const SIGNS = ["", "A", "AL", "AND", "ARM", "AZ", "B", "BG", "BIH", "BY", "CH", "CY", "CZ", "D", "DK", "E", "EST",
  "F", "FIN", "FL", "FR", "UK", "GE", "GR", "H", "HR", "I", "IRL", "IS", "KZ", "L", "LT", "LV", "M",
  "MC", "MD", "MK", "N", "NL", "P", "PL", "RO", "RSM", "RUS", "S", "SK", "SLO", "TM", "TR", "UA", "V", "YU"];
export const nationSign = (code) => (Number.isInteger(code) && code >= 0 && code < SIGNS.length ? SIGNS[code] : "");
