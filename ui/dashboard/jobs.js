// The long jobs of the fleet and tools views: each keeps its state under one store key
// ({ phase, result, progress, … }), installs its page progress function while it runs and
// ends in one of the shared states.
import { h } from "#dom";
import { OK, BUSY, STALE, ERROR, REJECTED, NULL } from "#call";
import { whileWriting } from "#closeGuard";
import { number } from "#format";

export function part(app, key) {
  return app.store.get()[key] ?? {};
}

export function patchPart(app, key, values) {
  app.store.set({ [key]: { ...part(app, key), ...values } });
}

// Runs the program function as the job of `key`: busy at once, the classified reply when done.
// `progress` names the page function the program reports through; its reports land in
// `progress` of the part. A job that `writes` files holds a close of the window while it runs.
export async function runJob(app, key, { fn, args = [], progress, extra = {}, writes = false }) {
  if (part(app, key).phase === "busy") return null;
  const run = (part(app, key).run ?? 0) + 1;
  patchPart(app, key, { phase: "busy", progress: null, result: null, run, ...extra });
  if (progress) globalThis[progress] = (...report) => {
    if (part(app, key).run === run && part(app, key).phase === "busy") patchPart(app, key, { progress: report.length > 1 ? report : report[0] });
  };
  const pending = app.call(fn, ...args);
  const result = await (writes ? whileWriting(pending, () => runningText(app, key)) : pending);
  if (part(app, key).run !== run) return result;
  patchPart(app, key, { phase: "done", result });
  return result;
}

// What a close asks about a writing job while it runs: the job by name, the export of all
// drivers with the driver it is at.
const RUNNING_TEXTS = { exportAll: "close.exportAll", sortRun: "close.sort", sortTrash: "close.trash", sync: "close.sync" };

function runningText(app, key) {
  const p = part(app, key);
  const [i, n] = Array.isArray(p.progress) ? p.progress : [0, 0];
  // The progress counts the drivers done; the one being written is the next.
  if (key === "exportAll" && n > 0) return app.t("close.exportAllAt", number(app.lang(), Math.min(i + 1, n)), number(app.lang(), n));
  return app.t(RUNNING_TEXTS[key] ?? "close.job");
}

// The data-state of a job's part: what the tests wait for.
export function jobState(p) {
  if (!p || !p.phase || p.phase === "idle") return "idle";
  if (p.phase === "busy") return "busy";
  const r = p.result;
  if (!r) return "idle";
  switch (r.kind) {
    case OK: return r.value && typeof r.value === "object" && (r.value.cancelled === true || r.value.aborted === true) ? "cancelled" : "ready";
    case BUSY: return "busy-elsewhere";
    case STALE: return "stale";
    case ERROR:
    case REJECTED: return "error";
    case NULL: return "idle";
    default: return "idle";
  }
}

// A part of a view: a card with its heading whose data-state follows the job.
// data-run counts the job's runs, so a test can tell a new result from the one before.
export function jobCard(name, title, state, ...content) {
  return h("section", { class: "card job", data: { part: name, state } }, title ? h("h2", { text: title }) : null, content);
}

export function runCard(app, key, title, state, ...content) {
  const card = jobCard(key, title, state, ...content);
  card.dataset.run = String(part(app, key).run ?? 0);
  return card;
}

// The whole view's state from its parts' states.
export function viewState(states) {
  for (const s of ["busy", "error", "stale", "cancelled"]) if (states.includes(s)) return s;
  if (states.includes("ready")) return "ready";
  return states.includes("empty") ? "empty" : "ready";
}

// A progress bar: determinate with a share, else running without one.
export function progressBar(label, shareDone) {
  return h("div", { class: "progress", attrs: {
    role: "progressbar", "aria-label": label,
    "aria-valuemin": shareDone === null ? false : "0", "aria-valuemax": shareDone === null ? false : "100",
    "aria-valuenow": shareDone === null ? false : String(Math.round(shareDone * 100)),
  }, data: { indeterminate: shareDone === null ? "" : undefined } },
  h("span", { class: "bar", attrs: { style: shareDone === null ? "" : `width:${(shareDone * 100).toFixed(1)}%` } }));
}
