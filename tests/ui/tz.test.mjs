import { test } from "node:test";
import assert from "node:assert/strict";
import { isEuSummerTime, offsetMinutes, civil, zoneLabel } from "../../ui/common/tz.js";
import { minuteOfDay, parseMinuteOfDay } from "../../ui/common/format.js";
import { shiftMonth, parseMonthKey } from "../../ui/common/period.js";

const at = (iso) => Date.parse(iso);
const berlin = { standardHours: 1, summerTime: true, utc: false, country: "DE", region: "" };
const lisbon = { standardHours: 0, summerTime: true, utc: false, country: "PT", region: "" };
const utc = { standardHours: 1, summerTime: true, utc: true, country: "DE", region: "" };
const iceland = { standardHours: 0, summerTime: false, utc: false, country: "IS", region: "" };

test("EU summer time starts and ends at 01:00 UTC on the last Sundays of March and October", () => {
  const cases = [
    ["2025-03-30T00:59:59Z", false], ["2025-03-30T01:00:00Z", true], ["2025-10-26T00:59:59Z", true],
    ["2025-10-26T01:00:00Z", false], ["2024-03-31T01:00:00Z", true], ["2024-03-24T12:00:00Z", false],
    ["2026-07-01T12:00:00Z", true], ["2026-12-31T23:00:00Z", false],
  ];
  for (const [iso, summer] of cases) assert.equal(isEuSummerTime(at(iso)), summer, iso);
});

test("the clock gives its offset, civil time and label", () => {
  const cases = [
    [berlin, "2025-01-15T12:00:00Z", 60, "13:00", "UTC+1"], [berlin, "2025-07-15T12:00:00Z", 120, "14:00", "UTC+2"],
    [lisbon, "2025-07-15T23:30:00Z", 60, "00:30", "UTC+1"], [utc, "2025-07-15T12:00:00Z", 0, "12:00", "UTC"],
    [iceland, "2025-07-15T12:00:00Z", 0, "12:00", "UTC+0"], [undefined, "2025-07-15T12:00:00Z", 0, "12:00", "UTC"],
  ];
  for (const [clock, iso, offset, hhmm, label] of cases) {
    assert.equal(offsetMinutes(clock, at(iso)), offset, iso);
    const c = civil(clock, at(iso));
    assert.equal(`${String(c.hour).padStart(2, "0")}:${String(c.minute).padStart(2, "0")}`, hhmm, iso);
    assert.equal(zoneLabel(clock, at(iso)), label, iso);
  }
  assert.equal(civil(lisbon, at("2025-07-15T23:30:00Z")).day, 16);
});

test("minutes of the day and month keys", () => {
  for (const [m, text] of [[0, "00:00"], [1320, "22:00"], [1439, "23:59"], [1440, ""], [-1, ""]]) {
    assert.equal(minuteOfDay(m), text);
    if (text) assert.equal(parseMinuteOfDay(text), m);
  }
  for (const bad of ["", "24:00", "7", "12:60", null]) assert.equal(parseMinuteOfDay(bad), -1);
  assert.equal(parseMinuteOfDay("6:05"), 365);
  assert.equal(shiftMonth("2025-12", 1), "2026-01");
  assert.equal(shiftMonth("2025-01", -13), "2023-12");
  assert.equal(parseMonthKey("2025-13"), null);
});
