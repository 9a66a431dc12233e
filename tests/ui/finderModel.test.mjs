import { test } from "node:test";
import assert from "node:assert/strict";
import {
  queryFromForm, laneBars, speedPaths, speedRuns, spanText, clockTime, touchesSwitch, createBadgeQueue,
  roleOf, titleFor, badgeKind,
} from "../../ui/finder/model.js";

const utc = (iso) => Date.parse(iso) / 1000;
const berlin = { standardHours: 1 };
const iceland = { standardHours: 0, summerTime: false };

test("the form gives the query object: integers, and no date members without a date", () => {
  const cases = [
    [{ plate: " B-XY 123 " }, { plate: "B-XY 123", name: "", vin: "" }],
    [{ name: "Anna", date: "2024-05-17" }, { plate: "", name: "Anna", vin: "", y: 2024, mo: 5, d: 17 }],
    [{ vin: "W1", date: "2024-05-17", hStart: "8", hEnd: "10" },
      { plate: "", name: "", vin: "W1", y: 2024, mo: 5, d: 17, hStart: 8, hEnd: 10 }],
    [{ date: "2024-05-17", hStart: "", hEnd: "24" }, { plate: "", name: "", vin: "", y: 2024, mo: 5, d: 17, hEnd: 24 }],
    [{ plate: "X", hStart: "8" }, { plate: "X", name: "", vin: "" }],
    [{ plate: "X", date: "2024-02-30", hStart: "8" }, { plate: "X", name: "", vin: "" }],
    [{ plate: "X", date: "2024-05-17", hStart: "x", hEnd: "25" }, { plate: "X", name: "", vin: "", y: 2024, mo: 5, d: 17 }],
  ];
  for (const [form, want] of cases) assert.deepEqual(queryFromForm(form), want, JSON.stringify(form));
  assert.equal(titleFor(queryFromForm({ plate: "B-XY 123", date: "2024-05-17" })), "B-XY 123 · 17.05.2024");
});

test("lanes: both slots, spans clipped to the day, a span across midnight, heights by activity", () => {
  const day = utc("2024-05-17T00:00:00Z");
  const rows = [
    { activity: 3, start: day - 3600, end: day + 1800, slot: 0, card: true },   // from the evening before
    { activity: 2, start: day + 1800, end: day + 7200, slot: 0, card: false },
    { activity: 1, start: day + 3600, end: day + 5400, slot: 1, card: true },
    { activity: 0, start: day + 80000, end: day + 90000, slot: 0, card: true },  // into the next day
    { activity: 3, start: day - 7200, end: day - 3600, slot: 0, card: true },    // outside
  ];
  const [driver, co] = laneBars(rows, day, day + 86400);
  assert.deepEqual(driver.map((b) => [b.x, b.w, b.kind, b.card]),
    [[0, 1800, "drive", true], [1800, 5400, "work", false], [80000, 6400, "rest", true]]);
  assert.deepEqual(co.map((b) => [b.x, b.w, b.kind]), [[3600, 1800, "avail"]]);
  assert.ok(driver[0].height > driver[1].height && driver[1].height > co[0].height && co[0].height > driver[2].height);
});

test("the speed line breaks at missing minutes; the area follows the averages", () => {
  const day = utc("2024-05-17T00:00:00Z");
  const at = (min, max, avg) => ({ t: day + min * 60, max, avg });
  const minutes = [at(480, 80, 60), at(481, 90, 70), at(483, 50, 40), at(-1, 10, 10), at(1440, 10, 10)];
  assert.deepEqual(speedRuns(minutes, day, day + 86400).map((r) => r.length), [2, 1]);
  const { line, area, runs } = speedPaths(minutes, day, day + 86400, 100);
  assert.equal(runs, 2);
  assert.equal(line, "M28800 20H28800V20H28860V10H28920M28980 50H28980V50H29040");
  assert.equal((area.match(/M/g) ?? []).length, 2);
  assert.ok(area.startsWith("M28800 100V40H28860V30H28920V100H28800Z"));
});

test("times around the March and October switches carry the zone where a span touches one", () => {
  const cases = [
    [berlin, "2024-03-31T00:30:00Z", "2024-03-31T01:30:00Z", "31.03.2024 01:30 UTC+1 – 03:30 UTC+2"],
    [berlin, "2024-10-27T00:30:00Z", "2024-10-27T01:30:00Z", "27.10.2024 02:30 UTC+2 – 02:30 UTC+1"],
    [berlin, "2024-05-17T06:00:00Z", "2024-05-17T08:00:00Z", "17.05.2024 08:00 – 10:00"],
    [berlin, "2024-05-17T21:00:00Z", "2024-05-17T23:00:00Z", "17.05.2024 23:00 – 18.05.2024 01:00"],
    [iceland, "2024-03-31T00:30:00Z", "2024-03-31T01:30:00Z", "31.03.2024 00:30 – 01:30"],
  ];
  for (const [zone, from, to, want] of cases) assert.equal(spanText(zone, utc(from), utc(to)), want, from);
  assert.equal(spanText(berlin, utc("2024-05-17T06:00:00Z"), 0, { openText: "offen" }), "17.05.2024 08:00 – offen");
  assert.equal(clockTime({ standardHours: -5 }, utc("2024-01-10T12:00:00Z")), "07:00");
  assert.equal(touchesSwitch(berlin, utc("2024-10-27T00:59:00Z"), utc("2024-10-27T01:00:00Z")), true);
});

test("roles and badges", () => {
  assert.deepEqual([{ source: "C", slot: 1 }, { source: "V", slot: 1 }, { source: "V", slot: 0 }].map(roleOf),
    ["cardDriver", "coDriver", "driver"]);
  assert.deepEqual([{ ok: true, authentic: true }, { ok: true, tamperEvidence: true }, { ok: true }, { ok: false }]
    .map(badgeKind), ["authentic", "tampered", "unverifiable", "unverifiable"]);
});

test("the badge queue asks one file at a time in order, and a reset drops the old result", async () => {
  const asked = [];
  const waiting = [];
  let running = 0;
  let most = 0;
  const verify = (file) => new Promise((resolve) => {
    running++;
    most = Math.max(most, running);
    asked.push(file);
    waiting.push((v) => { running--; resolve(v); });
  });
  const shown = [];
  const queue = createBadgeQueue(verify, (file, v) => shown.push([file, v.ok]));
  const settle = () => new Promise((r) => setImmediate(r));
  const first = queue.run(["a", "b", "c"]);
  await settle();
  waiting.shift()({ ok: true });
  await settle();
  queue.reset();
  waiting.shift()(null);  // what the reset answers to the waiting call
  await first;
  const second = queue.run(["x", "y"]);
  await settle();
  waiting.shift()({ ok: false });
  await settle();
  waiting.shift()({ ok: true });
  await second;
  assert.deepEqual(asked, ["a", "b", "x", "y"]);
  assert.deepEqual(shown, [["a", true], ["x", false], ["y", true]]);
  assert.equal(most, 1);
});
