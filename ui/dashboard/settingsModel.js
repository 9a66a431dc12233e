// What the settings views compute from the settings JSON and other replies. Pure functions.

import { valueAt, differingFields, showsUpdate } from "#settingsReply";

export { valueAt, differingFields, showsUpdate };

// The company countries the program knows, in its order.
export const COUNTRIES = ["AT", "BE", "BG", "CY", "CZ", "DE", "DK", "EE", "ES", "FI", "FR", "GR", "HR", "HU", "IE",
  "IT", "LT", "LU", "LV", "MT", "NL", "PL", "PT", "RO", "SE", "SI", "SK", "NO", "IS", "LI", "CH", "GB"];

// The outermost regions with their own night rules, by country.
export const REGIONS = { ES: ["ES-CN"], PT: ["PT-20", "PT-30"] };

// The languages of letter texts: German and the report languages.
export const LETTER_LANGUAGES = ["de", "bg", "ca", "cs", "da", "el", "en", "es", "et", "fi", "fr", "ga", "hr", "hu",
  "is", "it", "lb", "lt", "lv", "mt", "nb", "nl", "pl", "pt", "ro", "sk", "sl", "sv", "uk", "ru"];

// A text as the program stores a one-line value: line breaks become blanks.
export function oneLine(text) {
  return String(text ?? "").replace(/[\r\n]/g, " ");
}

// A letter text as it is stored: one line, and nothing when it is only blanks.
export function storedLetterText(text) {
  const line = oneLine(text);
  return line.trim() === "" ? "" : line;
}

// The outcome of a folder choice in a settings reply: { status, reason, tooLarge } or null.
export function folderOutcome(reply, prefix) {
  if (!reply || typeof reply[`${prefix}Status`] !== "string") return null;
  return {
    status: reply[`${prefix}Status`],
    reason: typeof reply[`${prefix}Reason`] === "string" ? reply[`${prefix}Reason`] : "",
    tooLarge: reply[`${prefix}TooLarge`] === true,
  };
}

// The folders of a list with their missing flags: [{ path, missing }].
export function folderRows(settings, list) {
  const paths = Array.isArray(settings?.[list]) ? settings[list] : [];
  const missing = Array.isArray(settings?.[`${list}Missing`]) ? settings[`${list}Missing`] : [];
  return paths.map((path, i) => ({ path: String(path), missing: missing[i] === true }));
}

// The stored fine rates ("id,r1,r2|…") over the defaults: Map id -> { r1, r2 }.
export function fineRates(defaults, stored) {
  const rates = new Map();
  for (const o of defaults?.offences ?? []) rates.set(o.id, { r1: o.r1, r2: o.r2 });
  for (const piece of String(stored ?? "").split("|")) {
    const [id, r1, r2] = piece.split(",");
    if (!rates.has(id) || !/^\d+$/.test(r1 ?? "") || !/^\d+$/.test(r2 ?? "")) continue;
    rates.set(id, { r1: Number(r1), r2: Number(r2) });
  }
  return rates;
}

// The rates text of every offence, in the catalogue's order.
export function ratesText(defaults, rates) {
  return (defaults?.offences ?? []).map((o) => {
    const r = rates.get(o.id) ?? { r1: o.r1, r2: o.r2 };
    return `${o.id},${r.r1},${r.r2}`;
  }).join("|");
}

// Setup rows merged by path: later rows replace earlier ones of the same path, new ones are
// added at the end.
export function mergeRows(rows, incoming) {
  const out = [...rows];
  const at = new Map(out.map((r, i) => [r.path, i]));
  for (const row of incoming ?? []) {
    if (!row || typeof row.path !== "string") continue;
    if (at.has(row.path)) out[at.get(row.path)] = row;
    else {
      at.set(row.path, out.length);
      out.push(row);
    }
  }
  return out;
}

// The preset choice of a found folder: card folder when it holds card downloads, vehicle
// folder when it holds vehicle-unit downloads.
export function presetChoice(row) {
  return { card: Number(row.cards) > 0, vu: Number(row.vehicles) > 0 };
}

// The arguments of the folder apply call: "card" and its folders, then "vu" and its folders.
export function applyArguments(rows, choice) {
  const card = rows.filter((r) => choice.get(r.path)?.card).map((r) => r.path);
  const vu = rows.filter((r) => choice.get(r.path)?.vu).map((r) => r.path);
  return [...(card.length ? ["card", ...card] : []), ...(vu.length ? ["vu", ...vu] : [])];
}
