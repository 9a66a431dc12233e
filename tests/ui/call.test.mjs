import { test } from "node:test";
import assert from "node:assert/strict";
import { classify, callIn, latestOnly, singleFlight } from "../../ui/common/call.js";

test("every reply value falls into one kind", () => {
  const cases = [
    [null, "null", ""], [undefined, "null", ""], [true, "ok", ""], [false, "ok", ""], ["/a/b", "ok", ""],
    [3, "ok", ""], [[], "ok", ""], [{ ok: true }, "ok", ""], [{ theme: "dark" }, "ok", ""],
    [{ ok: false, busy: true }, "busy", ""], [{ ok: false, superseded: true }, "superseded", ""],
    [{ ok: false, stale: true }, "stale", ""], [{ ok: false }, "error", ""],
    [{ ok: false, error: "Suche fehlgeschlagen." }, "error", "Suche fehlgeschlagen."],
    [{ ok: false, rejected: "das Wurzelverzeichnis", tooLarge: true }, "error", "das Wurzelverzeichnis"],
    [{ ok: false, error: 5 }, "error", ""],
  ];
  for (const [value, kind, text] of cases) {
    const got = classify(value);
    assert.equal(got.kind, kind, JSON.stringify(value));
    assert.equal(got.text, text, JSON.stringify(value));
  }
});

test("a call ends in a kind also when the function is missing or its promise fails", async () => {
  const scope = {
    fine: async (a, b) => ({ got: [a, b] }),
    broken: async () => { throw new Error("Failed to parse binding result as JSON"); },
    plain: () => "sync",
    notAFunction: 7,
  };
  assert.deepEqual((await callIn(scope, "fine", ["x", "y"])).value, { got: ["x", "y"] });
  assert.equal((await callIn(scope, "broken", [])).kind, "rejected");
  assert.equal((await callIn(scope, "plain", [])).value, "sync");
  assert.equal((await callIn(scope, "missing", [])).kind, "unavailable");
  assert.equal((await callIn(scope, "notAFunction", [])).kind, "unavailable");
});

test("a reply older than the latest request is dropped as superseded", async () => {
  const waits = [];
  const scope = { slow: (n) => new Promise((resolve) => waits.push(() => resolve({ n }))) };
  const latest = latestOnly(scope);
  const first = latest("slow", 1);
  const second = latest("slow", 2);
  waits[1]();
  waits[0]();
  assert.equal((await first).kind, "superseded");
  assert.deepEqual((await second).value, { n: 2 });
});

test("a second start while a job runs is busy and never reaches the program", async () => {
  let calls = 0;
  let finish;
  const scope = { job: () => { calls += 1; return new Promise((resolve) => { finish = resolve; }); } };
  const run = singleFlight(scope);
  const first = run("job");
  assert.equal((await run("job")).kind, "busy");
  finish({ ok: true });
  assert.equal((await first).kind, "ok");
  assert.equal(calls, 1);
  run("job");
  assert.equal(calls, 2);
});
