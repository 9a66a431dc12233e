// Closing the window while a job that writes files runs (the export of all drivers, a sort, the
// sync, the trash run, a letter, a print or PDF, a workbook, the CSV set, the attestation form)
// asks first, in the page's language, naming the job, with "continue" as the default: the
// window's close and the page's own "quit" alike, every time. The page holds the window's close
// through "beforeunload"; the engine dismisses the browser's own question at once and calls
// `__onCloseHeld`, which asks; the question goes when the last job it names has ended. A close
// that cannot be asked (the program ended from outside)
// stops the job as it is, and each job leaves what it wrote whole.
import { h } from "#dom";
import { openDialog } from "#dialog";

const writing = new Map();

// The promise of a call that writes files, counted as running until it settles. `describe`
// gives the sentence that names the job while it runs (in the page's language).
export function whileWriting(promise, describe = () => "") {
  const token = {};
  writing.set(token, describe);
  return Promise.resolve(promise).finally(() => {
    writing.delete(token);
    jobsChanged();
  });
}

export function writingJobs() {
  return writing.size;
}

// The sentences of the running writing jobs, the oldest first.
export function runningJobTexts() {
  return [...writing.values()].map((describe) => describe()).filter((text) => text);
}

// Holds a close of the window while a writing job runs, so the engine asks first.
export function guardClose(target = globalThis) {
  target.addEventListener("beforeunload", (event) => {
    if (writing.size === 0) return;
    event.preventDefault();
    event.returnValue = "";
  });
}

let asking = null;

const jobLines = () => runningJobTexts().map((text) => h("p", { data: { field: "close-job" }, text }));

// The question follows the jobs it names: a job that ended leaves it, and once none runs it
// closes as "continue" (the window stays, showing what the job did; a close now ends at once).
function jobsChanged() {
  if (!asking) return;
  const dialog = document.querySelector("dialog[data-dialog=close-running]");
  if (!dialog) return;
  if (writing.size === 0) dialog.close("continue");
  else dialog.querySelector("[data-place=close-jobs]")?.replaceChildren(...jobLines());
}

// Whether to end the program: true at once without a writing job, else the user's answer to
// the question (one question at a time; a second close while it shows waits for the same one).
// `title` names a window that closes alone (the finder), instead of the program.
export function confirmQuit(t, title = t("close.title")) {
  if (writing.size === 0) return Promise.resolve(true);
  if (asking) return asking;
  asking = openDialog({
    name: "close-running", title,
    content: [h("div", { data: { place: "close-jobs" } }, jobLines()), h("p", { text: t("close.question") })],
    actions: [{ value: "quit", label: t("close.quit") }, { value: "continue", label: t("close.continue"), primary: true }],
  }).then((value) => value === "quit").finally(() => { asking = null; });
  return asking;
}
