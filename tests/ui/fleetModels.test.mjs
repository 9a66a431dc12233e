// The pure side of the vehicle, fleet and tools views: column sorting, status chips, the
// window of a long table, the texts chosen for the codes of the replies and their outcomes.
import { test } from "node:test";
import assert from "node:assert/strict";
import { nextSort, sortRows, filterByStatus, toggleChip, statusCounts, windowRange } from "../../ui/dashboard/tableModel.js";
import { daysText, rowValue, scanFacts, retentionMonthsInput, DEADLINE_STATUSES, RETENTION_STATUSES } from "../../ui/dashboard/fleetModel.js";
import { monthChoices, noCardRows, odometerRemarkKey, odometerRowKind, searchFacts, setAsideLines, uncheckedLines, signatureBadge, documentName, nationSign } from "../../ui/dashboard/vehicleModel.js";
import { planLists, plannedFiles, syncOutcome, sizeText, share, trashOutcome } from "../../ui/dashboard/toolsModel.js";

// Deadline rows as the program writes them (order of the reply: overdue first).
const rows = [
  { name: "Zoe", kennung: "B", statusKey: "overdue", assessable: true, lastUtc: 300, dueUtc: 400, daysRemaining: -3 },
  { name: "anna", kennung: "A", statusKey: "dueSoon", assessable: true, lastUtc: 100, dueUtc: 600, daysRemaining: 5 },
  { name: "Ärger", kennung: "C", statusKey: "nichtBewertbar", assessable: false, last: "", due: "" },
  { name: "Bert", kennung: "D", statusKey: "ok", assessable: true, lastUtc: 200, dueUtc: 900, daysRemaining: 20 },
];
const names = (list) => list.map((r) => r.name).join(" ");

test("columns sort up, down and back to the reply's order; empty values last both ways", () => {
  const cases = [
    [null, "name", { key: "name", dir: 1 }],
    [{ key: "name", dir: 1 }, "name", { key: "name", dir: -1 }],
    [{ key: "name", dir: -1 }, "name", null],
    [{ key: "name", dir: -1 }, "due", { key: "due", dir: 1 }],
  ];
  for (const [current, key, want] of cases) assert.deepEqual(nextSort(current, key), want);
  const value = (row, key) => rowValue(row, key, DEADLINE_STATUSES);
  const sorted = [
    [null, "Zoe anna Ärger Bert"],
    [{ key: "name", dir: 1 }, "anna Ärger Bert Zoe"],
    [{ key: "name", dir: -1 }, "Zoe Bert Ärger anna"],
    [{ key: "due", dir: 1 }, "Zoe anna Bert Ärger"],
    [{ key: "due", dir: -1 }, "Bert anna Zoe Ärger"],
    [{ key: "days", dir: 1 }, "Zoe anna Bert Ärger"],
    [{ key: "last", dir: -1 }, "Zoe Bert anna Ärger"],
    [{ key: "status", dir: 1 }, "Zoe anna Bert Ärger"],
    [{ key: "status", dir: -1 }, "Ärger Bert anna Zoe"],
  ];
  for (const [sort, want] of sorted) assert.equal(names(sortRows(rows, sort, value)), want, JSON.stringify(sort));
  assert.equal(sortRows(rows, null, value), rows);
});

test("status chips filter rows; none chosen shows all; counts per status", () => {
  let chosen = new Set();
  assert.equal(filterByStatus(rows, chosen).length, 4);
  chosen = toggleChip(chosen, "overdue");
  assert.equal(names(filterByStatus(rows, chosen)), "Zoe");
  chosen = toggleChip(chosen, "ok");
  assert.equal(names(filterByStatus(rows, chosen)), "Zoe Bert");
  chosen = toggleChip(chosen, "overdue");
  assert.equal(names(filterByStatus(rows, chosen)), "Bert");
  assert.deepEqual(statusCounts(rows), { overdue: 1, dueSoon: 1, nichtBewertbar: 1, ok: 1 });
  assert.equal(RETENTION_STATUSES.length, 3);
});

test("a long table draws only the rows in sight and a few around them", () => {
  const cases = [
    [0, 480, 33, 10000, { first: 0, last: 35 }],
    [3300, 480, 33, 10000, { first: 90, last: 125 }],
    [1e9, 480, 33, 10000, { first: 9999, last: 10000 }],
    [0, 480, 33, 0, { first: 0, last: 0 }],
    [0, 0, 33, 5, { first: 0, last: 5 }],
  ];
  for (const [top, height, row, total, want] of cases) assert.deepEqual(windowRange(top, height, row, total), want);
});

test("days texts, scan facts and the retention months typed in", () => {
  assert.deepEqual(daysText(rows[0]), { key: "fleet.overdueDays", n: 3 });
  assert.deepEqual(daysText(rows[1]), { key: "fleet.inDays", n: 5 });
  assert.deepEqual(daysText({ assessable: true, daysRemaining: 0 }), { key: "fleet.today", n: 0 });
  assert.equal(daysText(rows[2]), null);
  assert.deepEqual(scanFacts({ cardFoldersUnreadable: 2, vuFoldersUnreadable: 1, vuFilesSkipped: 4, incomplete: true }),
    [{ key: "fleet.foldersUnreadable", n: 3 }, { key: "fleet.filesSkipped", n: 4 }]);
  assert.deepEqual(scanFacts({ incomplete: true }), [{ key: "fleet.incomplete", n: 0 }]);
  assert.deepEqual(scanFacts({ incomplete: false }), []);
  for (const [text, want] of [["24", 24], [" 0 ", 0], ["600", 600], ["601", null], ["-1", null], ["1.5", null], ["", null], ["12a", null]])
    assert.equal(retentionMonthsInput(text), want, text);
});

test("vehicle codes become page texts; the search facts and the badge", () => {
  assert.deepEqual(monthChoices(["03.2024", "", 7, "04.2024"]), ["__all__", "03.2024", "04.2024"]);
  assert.deepEqual(noCardRows([{ kind: 2, i: 1 }, { kind: 0, i: 2 }, { kind: 1, i: 3 }, { kind: 0, i: 4 }]).map((r) => r.i), [2, 4, 1, 3]);
  const odo = [
    [{ flag: 1, km: -20 }, "veh.odoBack", "negative"],
    [{ flag: 2, km: 900 }, "veh.odoJump", "flagged"],
    [{ gap: true, days: 3 }, null, "gap"],
    [{ flag: 0, complete: false, km: 10 }, "veh.odoPartDay", ""],
    [{ flag: 0, complete: true, km: 10 }, null, ""],
  ];
  for (const [row, key, kind] of odo) {
    assert.equal(odometerRemarkKey(row), key, JSON.stringify(row));
    assert.equal(odometerRowKind(row), kind, JSON.stringify(row));
  }
  assert.deepEqual(searchFacts({ cancelled: true, cutShort: true, cutShortAt: "/x", foldersUnreadable: 2, filesUnreadable: 0 }),
    [{ key: "veh.searchCancelled" }, { key: "veh.searchCutShortAt", text: "/x" }, { key: "veh.foldersUnreadable", n: 2 }]);
  assert.deepEqual(searchFacts({ cancelled: false, cutShort: false, foldersUnreadable: 0, filesUnreadable: 0 }), []);
  // The unit files the open set aside, each with its reason's words: a damaged download as the
  // driver view names one.
  assert.deepEqual(setAsideLines({ setAside: [{ name: "a.ddd", reason: "multiple" }, { name: "b.ddd", reason: "trailing" },
    { name: "c.ddd", reason: "tampered" }, { name: "d.ddd", reason: "damaged" }, { name: "e.ddd", reason: "what" },
    { name: "f.ddd", reason: "stray" }, null] }),
  [["drv.sourceSeveral", "a.ddd"], ["drv.sourceTrailing", "b.ddd"], ["drv.sourceTampered", "c.ddd"], ["drv.sourceDamaged", "d.ddd"],
    ["drv.sourceSkipped", "e.ddd"], ["drv.sourceStray", "f.ddd"]]);
  // The unit files analysed although they could not be checked beside a confirmed one, each with
  // its verdict's words as the driver view names them; a file without that verdict is not named.
  assert.deepEqual(uncheckedLines({ sourceFiles: [{ name: "a.ddd", state: "used", unchecked: "no_signatures" },
    { name: "b.ddd", state: "used", unchecked: "unknown_root" }, { name: "c.ddd", state: "used", unchecked: "expired" },
    { name: "d.ddd", state: "used", unchecked: "unreadable" }, { name: "e.ddd", state: "used", unchecked: "what" },
    { name: "f.ddd", state: "used" }, null] }),
  [["drv.sourceUnchecked", "a.ddd", "drv.uncheckedNoSignatures"], ["drv.sourceUnchecked", "b.ddd", "drv.uncheckedUnknownRoot"],
    ["drv.sourceUnchecked", "c.ddd", "drv.uncheckedExpired"], ["drv.sourceUnchecked", "d.ddd", "drv.uncheckedUnreadable"],
    ["drv.sourceUnchecked", "e.ddd", "drv.uncheckedUnreadable"]]);
  assert.deepEqual(uncheckedLines({}), []);
  assert.deepEqual(signatureBadge({ ok: true, code: "tampered" }), { key: "veh.sigTampered", tone: "bad", missing: [] });
  assert.deepEqual(signatureBadge({ ok: true, code: "what" }), { key: "veh.sigUnreadable", tone: "plain", missing: [] });
  // An authentic unit download cut after its overview says what it lacks beside the verdict.
  assert.deepEqual(signatureBadge({ ok: true, code: "authentic", missingRecords: ["TREP 0x02", 7] }),
    { key: "veh.sigAuthentic", tone: "good", missing: ["TREP 0x02"] });
  assert.equal(signatureBadge({ ok: false }), null);
  for (const [view, want] of [[{ plate: "B-XY 123" }, "B-XY_123"], [{ plate: "", vin: "W/../1" }, "W_.._1"], [{ plate: ".." }, "Fahrzeug"], [{}, "Fahrzeug"]])
    assert.equal(documentName(view), want);
  assert.equal(documentName({}, "Vehicle"), "Vehicle");
  assert.equal(nationSign(13), "D");
  assert.equal(nationSign(99), "");
});

test("sort plan lists with what was left out, sync outcomes, sizes and trash outcomes", () => {
  const plan = { drivers: 203, driverFiles: 400, driverList: [{ label: "A", files: 2 }], driverListMore: 3, vehicleFiles: 5, companyFiles: 0, workshopFiles: 1 };
  const lists = planLists(plan);
  assert.deepEqual(lists.map((l) => [l.kind, l.count, l.items.length, l.more]),
    [["drivers", 203, 1, 3], ["vehicles", 0, 0, 0], ["companies", 0, 0, 0], ["workshops", 0, 0, 0]]);
  assert.equal(plannedFiles(plan), 406);
  // Unclassified files are copied too: the confirmation names as many files as the result.
  assert.equal(plannedFiles({ ...plan, unclassified: 2 }), 408);
  const sync = [
    [{ ok: false, copied: 0, skipped: 0, failed: 0, foldersUnreadable: 0, foldersSkipped: 0, rootUnreadable: false, incomplete: false }, "cancelled"],
    [{ ok: false, copied: 0, skipped: 0, failed: 0, rootUnreadable: true }, "rootUnreadable"],
    [{ ok: false, copied: 2, failed: 1, rootUnreadable: false }, "failed"],
    // A target that is not there: no file counted, said once.
    [{ ok: false, copied: 0, skipped: 0, failed: 0, rootUnreadable: false, incomplete: false, error: "Ordner nicht gefunden: /x" }, "failed"],
    [{ ok: true, copied: 0, skipped: 4 }, "done"],
    [null, "cancelled"],
  ];
  for (const [reply, want] of sync) assert.equal(syncOutcome(reply), want, JSON.stringify(reply));
  assert.equal(sizeText("en", 512), "512 B");
  assert.equal(sizeText("en", 1536), "1.5 KB");
  assert.equal(sizeText("de", 5 * 1024 * 1024 * 1024), "5 GB");
  assert.equal(share(1, 4), 0.25);
  assert.equal(share(3, 0), null);
  assert.equal(trashOutcome({ trashed: 2, notRemoved: 0, cancelled: false }), "done");
  assert.equal(trashOutcome({ trashed: 1, notRemoved: 1, cancelled: false }), "partial");
  assert.equal(trashOutcome({ trashed: 0, cancelled: true }), "cancelled");
});
