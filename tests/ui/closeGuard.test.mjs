import { test } from "node:test";
import assert from "node:assert/strict";
import { guardClose, whileWriting, writingJobs, runningJobTexts } from "../../ui/dashboard/closeGuard.js";

// The engine's event also carries the older settable returnValue.
class BeforeUnloadEvent extends Event {
  returnValue = true;
}

function closeAsked(target) {
  const event = new BeforeUnloadEvent("beforeunload", { cancelable: true });
  target.dispatchEvent(event);
  return event.defaultPrevented;
}

// A close is held while any writing job runs, a failed one included, and let go once all ended.
test("a close is held exactly while a writing job runs", async () => {
  const target = new EventTarget();
  guardClose(target);
  assert.equal(closeAsked(target), false);
  let endFirst;
  let failSecond;
  const first = whileWriting(new Promise((resolve) => { endFirst = resolve; }));
  const second = whileWriting(new Promise((_, reject) => { failSecond = reject; }));
  assert.equal(writingJobs(), 2);
  assert.equal(closeAsked(target), true);
  failSecond(new Error("disk full"));
  await assert.rejects(second);
  assert.equal(closeAsked(target), true);
  endFirst("done");
  assert.equal(await first, "done");
  assert.equal(writingJobs(), 0);
  assert.equal(closeAsked(target), false);
});

// A close names each running writing job by its sentence at the moment of asking.
test("the running jobs are named by their sentences of the moment", async () => {
  let at = 1;
  let endExport;
  let endLetter;
  const exportRun = whileWriting(new Promise((resolve) => { endExport = resolve; }), () => `driver ${at} of 8`);
  const letter = whileWriting(new Promise((resolve) => { endLetter = resolve; }), () => "letter");
  assert.deepEqual(runningJobTexts(), ["driver 1 of 8", "letter"]);
  at = 3;
  assert.deepEqual(runningJobTexts(), ["driver 3 of 8", "letter"]);
  endExport();
  await exportRun;
  assert.deepEqual(runningJobTexts(), ["letter"]);
  endLetter();
  await letter;
  assert.deepEqual(runningJobTexts(), []);
});
