// The pure parts of the driver views: the period cut, the day-bar geometry (midnights, the 23-
// and 25-hour days) and the choice of the violation list.
import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync, readdirSync } from "node:fs";
import { cutToPeriod, monthsOf, periodArgument, makeRange, keepPeriod, plainFileName, WHOLE }
  from "../../ui/dashboard/driverPeriod.js";
import { splitSpan, piecesByDay, dayTotals, rectOf, DRIVING, REST, UNKNOWN, WORK } from "../../ui/dashboard/dayBars.js";
import { usesLegalList, ruleTitleKey, worstByDay, fineTotals, gapDays, replyShape, analysisSettingsKey, nationText,
  hasActivityData, noViolationsKey, sourceGaps, sourceGapText, gapTitleKey, missingRecordWords, ownedViolations, shiftVehicles,
  specialKey, vehicleKm, ruleSetLabel, languageName }
  from "../../ui/dashboard/driverModel.js";

const march = { kind: "month", key: "2025-03" };
const april = { kind: "month", key: "2025-04" };
const lateMarch = { kind: "range", from: "2025-03-31", to: "2025-04-01" };

// One entry of each list on either side of the month change.
const analysis = {
  ruleSet: "eu",
  shifts: [{ date: "31.03.2025" }, { date: "01.04.2025" }],
  activities: [{ date: "31.03.2025" }, { date: "01.04.2025" }],
  violations: [{ when: "31.03.2025 · 20:00" }, { when: "02.04.2025 · 07:00" }],
  // The daily-driving violation of a shift that began in March is found in April.
  legalViolations: [{ when: "01.04.2025 · 07:00", periodBeg: "31.03.2025 · 20:00" }, { when: "02.04.2025 · 07:00", periodBeg: "" }],
  bussgeld: { rows: [{ when: "01.04.2025 · 07:00", periodBeg: "31.03.2025 · 20:00", driver: 90, undertaking: 0, priced: true },
    { when: "02.04.2025 · 07:00", periodBeg: "", driver: 0, undertaking: 0, priced: false }] },
  forecasts: [{ when: "31.03.2025" }],
  coverageGaps: [{ beg: "30.03.2025 22:00", end: "02.04.2025 06:00" }],
  countries: [{ when: "01.04.2025 06:00" }], controls: [{ when: "15.03.2025 10:00" }], specials: [],
  events: [{ start: "28.02.2025 23:00", end: "-" }, { start: "20.03.2025 10:00", end: "03.04.2025 10:00" }, { start: "01.05.2025 10:00", end: "01.05.2025 11:00" }],
  vehicles: [{ plate: "A", first: "01.03.2025", last: "31.03.2025" }, { plate: "B", first: "01.04.2025", last: "30.04.2025" }],
  vehicleMonths: { "03.2025": [{ plate: "A" }], "04.2025": [{ plate: "B" }] },
};

test("each list is cut to the period by its own date member", () => {
  const count = (period) => Object.fromEntries(Object.entries(cutToPeriod(analysis, period)).map(([k, v]) => [k, v.length]));
  const cases = [
    [WHOLE, { shifts: 2, activities: 2, violations: 2, legalViolations: 2, forecasts: 1, coverageGaps: 1, countries: 1, controls: 1, specials: 0, events: 3, vehicles: 2, fineRows: 2 }],
    [march, { shifts: 1, activities: 1, violations: 1, legalViolations: 1, forecasts: 1, coverageGaps: 1, countries: 0, controls: 1, specials: 0, events: 1, vehicles: 1, fineRows: 1 }],
    [april, { shifts: 1, activities: 1, violations: 1, legalViolations: 1, forecasts: 0, coverageGaps: 0, countries: 1, controls: 0, specials: 0, events: 1, vehicles: 1, fineRows: 1 }],
    [lateMarch, { shifts: 2, activities: 2, violations: 1, legalViolations: 1, forecasts: 1, coverageGaps: 0, countries: 1, controls: 0, specials: 0, events: 1, vehicles: 2, fineRows: 1 }],
    [{ kind: "month", key: "2025-02" }, { shifts: 0, activities: 0, violations: 0, legalViolations: 0, forecasts: 0, coverageGaps: 0, countries: 0, controls: 0, specials: 0, events: 1, vehicles: 0, fineRows: 0 }],
  ];
  for (const [period, want] of cases) assert.deepEqual(count(period), want, JSON.stringify(period));
  assert.equal(cutToPeriod(analysis, march).vehicles[0].plate, "A");
  assert.deepEqual(cutToPeriod({}, march).shifts, []);
});

test("months newest first, the period's argument, ranges and a month that went away", () => {
  assert.deepEqual(monthsOf(analysis), ["2025-04", "2025-03"]);
  assert.equal(periodArgument(march), "03.2025");
  assert.equal(periodArgument(WHOLE), "__all__");
  assert.equal(periodArgument(makeRange("2025-04-01", "2025-03-31")), "31.03.2025-01.04.2025");
  assert.equal(makeRange("2025-04-01", ""), null);
  assert.deepEqual(keepPeriod({ kind: "month", key: "2024-01" }, ["2025-04"]), april);
  assert.deepEqual(keepPeriod(null, []), WHOLE);
  const names = [["Bericht Anna/Berg 03.2025", "Bericht Anna Berg 03.2025"], ["..\u0001x", "x"], [" . a\tb ", "a b"]];
  for (const [text, want] of names) assert.equal(plainFileName(text), want);
});

test("spans are split at local midnight and their pieces keep the duration", () => {
  const span = (date, beg, end, dur, type = DRIVING) => ({ date, beg, end, dur, type, card: true });
  const cases = [
    // date, begin, end, duration → [date, from, to, minutes] per piece
    [span("31.03.2025", "20:00", "07:00", "11:00"), [["31.03.2025", 1200, 1440, 240], ["01.04.2025", 0, 420, 420]]],
    [span("10.03.2025", "08:00", "09:30", "01:30"), [["10.03.2025", 480, 570, 90]]],
    // Ends at midnight: one piece.
    [span("10.03.2025", "20:00", "00:00", "04:00"), [["10.03.2025", 1200, 1440, 240]]],
    // The 23-hour day (30.03.2025): 11 h from Saturday 20:00 end at 08:00 by the clock.
    [span("29.03.2025", "20:00", "08:00", "11:00"), [["29.03.2025", 1200, 1440, 240], ["30.03.2025", 0, 480, 420]]],
    // Within the 23-hour day: 01:00 to 04:00 is two hours.
    [span("30.03.2025", "01:00", "04:00", "02:00"), [["30.03.2025", 60, 240, 120]]],
    // The 25-hour day (26.10.2025): the whole day is 25 hours, one piece, and a night across it.
    [span("26.10.2025", "00:00", "00:00", "25:00", REST), [["26.10.2025", 0, 1440, 1500]]],
    [span("25.10.2025", "20:00", "08:00", "13:00"), [["25.10.2025", 1200, 1440, 240], ["26.10.2025", 0, 480, 540]]],
    // Across two midnights.
    [span("01.03.2025", "22:00", "02:00", "28:00", REST), [["01.03.2025", 1320, 1440, 120], ["02.03.2025", 0, 1440, 1440], ["03.03.2025", 0, 120, 120]]],
    [span("01.03.2025", "xx", "02:00", "28:00"), []],
  ];
  for (const [s, want] of cases) {
    const got = splitSpan(s).map((p) => [p.date, p.from, p.to, p.minutes]);
    assert.deepEqual(got, want, JSON.stringify(s));
  }
});

test("a day's pieces are drawn in JSON order with unknown on top, and heights tell the activity", () => {
  const spans = [
    { date: "02.03.2025", beg: "00:00", end: "06:00", dur: "06:00", type: UNKNOWN, card: false },
    { date: "02.03.2025", beg: "05:00", end: "09:00", dur: "04:00", type: DRIVING, card: true },
    { date: "02.03.2025", beg: "09:00", end: "10:00", dur: "01:00", type: WORK, card: true },
  ];
  const day = piecesByDay(spans).get("02.03.2025");
  assert.deepEqual(day.map((p) => p.type), [DRIVING, WORK, UNKNOWN]);
  assert.equal(day[2].card, false);
  assert.deepEqual(dayTotals(day), { 0: 0, 1: 0, 2: 60, 3: 240, 4: 360 });
  assert.deepEqual(rectOf(day[0], 1440, 40), { x: 300, width: 240, y: 0, height: 40 });
  assert.deepEqual(rectOf({ ...day[1], type: REST }, 1440, 40), { x: 540, width: 60, y: 30, height: 10 });
});

test("the violation list follows rule set and counting; titles, worst days and fines", () => {
  const cases = [["eu", "common", false], ["eu", "law", true], ["ch_arv1", "common", true], ["ch_arv2", "law", true]];
  for (const [ruleSet, counting, legal] of cases) assert.equal(usesLegalList({ ruleSet }, counting), legal, `${ruleSet} ${counting}`);
  const titles = [["eu.561.art6.1.daily_driving", "drv.rule_dailyDriving"], ["x.night_worker.daily_cap", "drv.rule_nightCap"],
    ["x.night_work.limit", "drv.rule_nightWork"], ["eu.561.driving_without_break", "drv.rule_withoutBreak"], ["unknown.rule", null]];
  for (const [code, key] of titles) assert.equal(ruleTitleKey(code), key, code);
  const worst = worstByDay([{ periodBeg: "31.03.2025 · 20:00", severity: "SI" }, { when: "31.03.2025 · 22:00", severity: "MSI" },
    { when: "02.04.2025 · 01:00", severity: "MI" }], true);
  assert.deepEqual([...worst], [["2025-03-31", 4], ["2025-04-02", 1]]);
  assert.deepEqual([...worstByDay([{ when: "01.03.2025 · 01:00", lvl: 4 }, { when: "01.03.2025 · 02:00", lvl: 3 }], false)], [["2025-03-01", 4]]);
  assert.deepEqual(fineTotals(analysis.bussgeld.rows), { driver: 90, undertaking: 0, unpriced: 1 });
  for (const [code, want] of [[13, "D (13)"], [1, "A (1)"], [56, "KG (56)"], [0, "0"], [200, "200"], [undefined, ""]]) assert.equal(nationText(code), want);
  assert.deepEqual(gapDays(analysis.coverageGaps[0]), ["2025-03-30", "2025-03-31", "2025-04-01", "2025-04-02"]);
});

// The card's condition codes as the report names them: 2 ends the time out of scope, 3 begins a
// ferry crossing and 4 ends it.
test("a specific condition is named by its own code", () => {
  for (const [code, key] of [[1, "drv.spOutBegin"], [2, "drv.spOutEnd"], [3, "drv.spFerryBegin"], [4, "drv.spFerryEnd"], [0, null], [5, null]]) {
    assert.equal(specialKey(code), key, String(code));
  }
});

// The shape the analysis JSON writes: end date and vehicles inside the shift's "pdf" object.
test("a shift past midnight owns the violations up to its end and shows its vehicles", () => {
  const night = { date: "31.03.2025", beg: "20:00", end: "06:00", pdf: { edate: "01.04.2025", veh: "AB-123, CD-456" } };
  const day = { date: "02.04.2025", beg: "07:00", end: "16:00", pdf: { edate: "02.04.2025", veh: "" } };
  const rows = [{ when: "31.03.2025 · 19:59" }, { when: "31.03.2025 · 20:00" }, { when: "01.04.2025 · 03:00" },
    { when: "01.04.2025 · 06:00" }, { when: "01.04.2025 · 06:01" }, { when: "02.04.2025 · 08:00" }];
  assert.equal(ownedViolations(night, rows, false), 3);
  assert.equal(ownedViolations(day, rows, false), 1);
  // A legal row counts by the begin of its period when it has one.
  const legal = [{ when: "01.04.2025 · 07:00", periodBeg: "01.04.2025 · 05:00" }, { when: "01.04.2025 · 05:00", periodBeg: "" },
    { when: "01.04.2025 · 05:00", periodBeg: "01.04.2025 · 07:00" }];
  assert.equal(ownedViolations(night, legal, true), 2);
  assert.equal(ownedViolations(night, legal, false), 2);
  assert.equal(shiftVehicles(night), "AB-123, CD-456");
  assert.equal(shiftVehicles(day), "");
  assert.equal(shiftVehicles({ date: "02.04.2025" }), "");
});

test("a vehicle's km: the distance, in use while the end reading is not set, else none", () => {
  const cases = [
    [{ odoStart: 1000, odoEnd: 1250 }, 250],
    [{ odoStart: 0, odoEnd: 0 }, 0],
    [{ odoStart: 1000, odoEnd: null }, "inUse"],
    [{ odoStart: 0, odoEnd: null }, "inUse"],
    [{ odoStart: null, odoEnd: 1250 }, null],
    [{ odoStart: 1300, odoEnd: 1250 }, null],
    [{ plate: "A" }, null],
  ];
  for (const [v, km] of cases) assert.equal(vehicleKm(v), km, JSON.stringify(v));
});

test("replies are sorted by their shape and only analysis settings ask again", () => {
  assert.equal(replyShape({ ok: true, driver: "A", shifts: [] }), "driver");
  assert.equal(replyShape({ ok: true, kind: "vehicle", plate: "X" }), "vehicle");
  assert.equal(replyShape({ ok: false, dlc: true, error: "DLC" }), "dlc");
  assert.equal(replyShape({ ok: false, error: "x" }), "other");
  const base = { ruleSet: "eu", counting: "law", theme: "light", nightWindowStart: 0 };
  assert.equal(analysisSettingsKey(base), analysisSettingsKey({ ...base, theme: "dark" }));
  for (const change of [{ ruleSet: "ch_arv1" }, { counting: "common" }, { nightWindowStart: 60 }, { companyCountry: "AT" }, { clockMode: "utc" },
    { scanWholeDisk: true }, { cardRoots: ["/srv/karten"] }, { vuRoots: ["/srv/fahrzeuge"] }])
    assert.notEqual(analysisSettingsKey(base), analysisSettingsKey({ ...base, ...change }), JSON.stringify(change));
});

test("activity and severity colours reach 3:1 on the panels in both themes", async () => {
  const read = (name) => readFileSync(new URL(`../../ui/css/${name}`, import.meta.url), "utf8");
  const vars = (css, selector) => {
    const body = css.slice(css.indexOf(`${selector} {`)).split("}")[0];
    return Object.fromEntries([...body.matchAll(/--([a-z0-9-]+):\s*(#[0-9a-f]{6})/g)].map((m) => [m[1], m[2]]));
  };
  const lum = (hex) => [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16) / 255)
    .map((c) => (c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4))
    .reduce((s, c, i) => s + c * [0.2126, 0.7152, 0.0722][i], 0);
  const ratio = (a, b) => { const [x, y] = [lum(a), lum(b)].sort((p, q) => q - p); return (x + 0.05) / (y + 0.05); };
  for (const selector of [":root", ':root[data-theme="dark"]']) {
    const base = vars(read("base.css"), selector);
    const own = vars(read("driver.css"), selector);
    assert.equal(Object.keys(own).length, 9, selector);
    for (const [name, colour] of Object.entries(own))
      for (const bg of ["panel", "panel-2"])
        assert.ok(ratio(colour, base[bg]) >= 3, `${selector} --${name} on --${bg}: ${ratio(colour, base[bg]).toFixed(2)}`);
  }
});

test("a period without a known activity never reads as free of violations", () => {
  const cases = [
    [[], "drv.noActivityData"],
    [undefined, "drv.noActivityData"],
    [[{ type: 4 }, { type: 4, card: false }], "drv.noActivityData"],
    [[{ type: 4 }, { type: 0 }], "drv.noViolations"],
    [[{ type: 3 }], "drv.noViolations"],
  ];
  for (const [activities, key] of cases) {
    assert.equal(noViolationsKey(activities), key, JSON.stringify(activities));
    assert.equal(hasActivityData(activities), key === "drv.noViolations");
  }
});

test("every file that gave less than a whole download is named with what it lacks", () => {
  const analysis = {
    sourceFiles: [
      { name: "whole.ddd", state: "used", activityBlocks: [1, 2], missingRecords: [], complete: true },
      { name: "stripped.ddd", state: "used", activityBlocks: [], missingRecords: ["EF 0x0504 (Gen1)", "EF 0x0504"], complete: false },
      { name: "old.ddd", state: "used", activityBlocks: [1], missingRecords: ["EF 0x0523", "EF 0x0505"], complete: false },
      { name: "cut.ddd", state: "cut", activityBlocks: [], missingRecords: [], complete: false },
      { name: "bad.ddd", state: "skipped", activityBlocks: [], missingRecords: [], complete: false },
      { name: "broken.ddd", state: "damaged", activityBlocks: [], missingRecords: [], complete: false },
      { name: "two.ddd", state: "multiple", activityBlocks: [], missingRecords: [], complete: false },
      { name: "padded.ddd", state: "trailing", activityBlocks: [], missingRecords: [], complete: false },
      { name: "zeros.ddd", state: "stray", activityBlocks: [], missingRecords: [], complete: false },
    ],
    unreadableFiles: ["a.ddd", "b.ddd"],
  };
  const gaps = sourceGaps(analysis);
  assert.deepEqual(gaps, [
    { key: "drv.sourceNoActivity", args: ["stripped.ddd"], affects: true },
    { key: "drv.sourceLacks", args: ["stripped.ddd"], records: ["EF 0x0504 (Gen1)", "EF 0x0504"], affects: true },
    { key: "drv.sourceLacks", args: ["old.ddd"], records: ["EF 0x0505"], affects: true },
    { key: "drv.sourceLacksUnused", args: ["old.ddd"], records: ["EF 0x0523"], affects: false },
    { key: "drv.sourceCut", args: ["cut.ddd"], affects: true },
    { key: "drv.sourceSkipped", args: ["bad.ddd"], affects: true },
    { key: "drv.sourceDamaged", args: ["broken.ddd"], affects: true },
    { key: "drv.sourceSeveral", args: ["two.ddd"], affects: true },
    { key: "drv.sourceTrailing", args: ["padded.ddd"], affects: true },
    { key: "drv.sourceStray", args: ["zeros.ddd"], affects: true },
    { key: "drv.unreadableFiles", args: ["a.ddd, b.ddd"], affects: true },
  ]);
  assert.equal(gapTitleKey(gaps), "drv.incompleteTitle");
  assert.deepEqual(sourceGaps({}), []);
  assert.deepEqual(sourceGaps({ sourceFiles: [analysis.sourceFiles[0]], unreadableFiles: [] }), []);
});

// The German page texts, filled as the page fills them.
const german = JSON.parse(readFileSync(new URL("../../ui/i18n/de.json", import.meta.url), "utf8"));
const de = (key, ...args) => {
  assert.equal(typeof german[key], "string", key);
  return german[key].replace(/\{(\d)\}/g, (_, n) => args[Number(n)]);
};

test("what a download lacks is said in words, and only what the analysis reads makes it incomplete", () => {
  const gen1Part = ["EF 0x0501 (Gen1)", "EF 0x0520 (Gen1)", "EF 0x050E (Gen1)", "EF 0x0521 (Gen1)", "EF 0x0502 (Gen1)",
    "EF 0x0503 (Gen1)", "EF 0x0504 (Gen1)", "EF 0x0505 (Gen1)", "EF 0x0506 (Gen1)", "EF 0x0507 (Gen1)",
    "EF 0x0508 (Gen1)", "EF 0x0522 (Gen1)"];
  const cases = [
    // [what, missing records, the lines, the heading]
    ["a first-generation card without its current usage", ["EF 0x0507 (Gen1)"],
      ["k.ddd: nicht im Download, für die Auswertung nicht nötig: Aktuelle Kartennutzung (1. Generation)"],
      "Unvollständiger Download"],
    ["a second-generation card without its first-generation part", gen1Part,
      ["k.ddd: nicht im Download: Ganzer Kartenteil der 1. Generation"], "Die Auswertung ist möglicherweise unvollständig"],
    ["records of both generations", ["EF 0x0504 (Gen1)", "EF 0x0506 (Gen1)", "EF 0x0524", "EF 0x0521"],
      ["k.ddd: nicht im Download: Tätigkeiten, Arbeitszeit-Orte (1. Generation); Führerscheindaten (2. Generation)",
        "k.ddd: nicht im Download, für die Auswertung nicht nötig: GNSS-Positionen (2. Generation)"],
      "Die Auswertung ist möglicherweise unvollständig"],
    ["the second-generation part", ["EF 0x0501", "EF 0x0520", "EF 0x0504", "EF 0x0523"],
      ["k.ddd: nicht im Download: Ganzer Kartenteil der 2. Generation"], "Die Auswertung ist möglicherweise unvollständig"],
    ["an entry of no known record", ["EF 0x0599"], ["k.ddd: nicht im Download: EF 0x0599"],
      "Die Auswertung ist möglicherweise unvollständig"],
  ];
  for (const [what, missing, lines, title] of cases) {
    const gaps = sourceGaps({ sourceFiles: [{ name: "k.ddd", state: "used", activityBlocks: [1], missingRecords: missing, complete: false }] });
    assert.deepEqual(gaps.map((gap) => sourceGapText(de, gap)), lines, what);
    assert.equal(de(gapTitleKey(gaps)), title, what);
  }
  // A download analysed whose check could not be made beside one confirmed, with its verdict's
  // words, as the report and the sources listing name it.
  const verdicts = [["no_signatures", "keine Signaturen"], ["unknown_root", "unbekanntes Wurzelzertifikat"],
    ["expired", "Zertifikat abgelaufen"], ["unreadable", "Zertifikat fehlt oder ist nicht verwendbar"]];
  for (const [code, words] of verdicts) {
    const gaps = sourceGaps({ sourceFiles: [
      { name: "alt.ddd", state: "used", activityBlocks: [1], missingRecords: [], complete: true },
      { name: "neu.ddd", state: "used", activityBlocks: [1], missingRecords: [], unchecked: code, complete: false }] });
    assert.deepEqual(gaps.map((gap) => sourceGapText(de, gap)), [`neu.ddd: Echtheit nicht prüfbar (${words}), mit ausgewertet`], code);
    assert.equal(de(gapTitleKey(gaps)), "Die Auswertung ist möglicherweise unvollständig", code);
  }
  // A download that was read but could not be used is named so, as the report and the sources
  // listing name it.
  const unusable = sourceGaps({ sourceFiles: [{ name: "alt.ddd", state: "skipped" }] });
  assert.deepEqual(unusable.map((gap) => sourceGapText(de, gap)), ["alt.ddd: nicht verwendbar, nicht ausgewertet"]);
  // A unit download's missing days, with the page's dates.
  const day = (iso) => iso.split("-").reverse().join(".");
  assert.equal(missingRecordWords(de, ["TREP 0x02"], day), "Alle Daten außer der Übersicht");
  assert.equal(missingRecordWords(de, ["TREP 0x32 2024-01-03", "TREP 0x02 2024-01-05..2024-01-07"], day),
    "Tätigkeiten vom 03.01.2024; Tätigkeiten vom 05.01.2024 bis 07.01.2024");
  // Every record the words name has a text in every page language.
  for (const file of readdirSync(new URL("../../ui/i18n/", import.meta.url)).filter((f) => f.endsWith(".json") && f !== "start.json")) {
    const table = JSON.parse(readFileSync(new URL(`../../ui/i18n/${file}`, import.meta.url), "utf8"));
    const t = (key, ...args) => {
      assert.equal(typeof table[key], "string", `${file} ${key}`);
      return table[key].replace(/\{(\d)\}/g, (_, n) => args[Number(n)]);
    };
    for (const entries of [[...gen1Part.slice(1), "EF 0x0523", "EF 0x0524"], gen1Part, ["EF 0x0501", "EF 0x0520"],
      ["TREP 0x02"], ["TREP 0x02 2024-01-01"], ["TREP 0x32 2024-01-01..2024-01-03"]]) {
      const words = missingRecordWords(t, entries);
      assert.ok(!/EF 0x|TREP|\{/.test(words), `${file}: ${words}`);
    }
    for (const key of ["drv.sourceLacks", "drv.sourceLacksUnused", "drv.downloadIncompleteTitle", "drv.verifyMixedCertificates"])
      t(key);
  }
});

test("the rule set is named from the page tables and a letter language never as its bare code", () => {
  const t = (key) => `<${key}>`;
  assert.equal(ruleSetLabel(t, { ruleSet: "eu", ruleSetLabel: "VO (EG) 561/2006" }), "<drv.ruleSetEu>");
  assert.equal(ruleSetLabel(t, { ruleSet: "ch_arv2", ruleSetLabel: "ARV 2 (Schweiz)" }), "<drv.ruleSetArv2>");
  assert.equal(ruleSetLabel(t, { ruleSet: "other", ruleSetLabel: "X" }), "X");
  const table = { langs: { de: { name: "Deutsch" } } };
  for (const [code, name] of [["de", "Deutsch"], ["ru", "Русский"], ["uk", "Українська"], ["zz-bogus-!", "zz-bogus-!"]])
    assert.equal(languageName(table, code), name, code);
});
