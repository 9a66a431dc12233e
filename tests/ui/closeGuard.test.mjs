import { test } from "node:test";
import assert from "node:assert/strict";
import { guardClose, whileWriting, writingJobs } from "../../ui/dashboard/closeGuard.js";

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
