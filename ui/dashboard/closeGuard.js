// Closing the window while a job that writes files runs (the export of all drivers, a sort, the
// sync, the trash run, a letter) asks first. The engine lets a page hold a close through
// "beforeunload" and then asks with its own question; a close it does not offer to hold (the
// program ended from outside) stops the job as it is, and each job leaves what it wrote whole.
const writing = new Set();

// The promise of a call that writes files, counted as running until it settles.
export function whileWriting(promise) {
  const token = {};
  writing.add(token);
  return Promise.resolve(promise).finally(() => writing.delete(token));
}

export function writingJobs() {
  return writing.size;
}

// Holds a close of the window while a writing job runs, so the engine asks first.
export function guardClose(target = globalThis) {
  target.addEventListener("beforeunload", (event) => {
    if (writing.size === 0) return;
    event.preventDefault();
    event.returnValue = "";
  });
}
