// The one way the pages call the program. Every reply ends in one of a few kinds, and views
// switch only on the kind:
//   ok           the reply value (anything that is not a failure)
//   null         nothing to show (the call had no subject or the user cancelled)
//   busy         the same job runs already; nothing was started
//   superseded   a newer request of the same kind replaced this one
//   stale        the answer no longer fits what the page asked about
//   error        a failure; text is the program's German sentence, or "" without one
//   rejected     the promise failed (a reply that did not parse, a failed render)
//   unavailable  the window has no such function; its action is left out silently

export const OK = "ok";
export const NULL = "null";
export const BUSY = "busy";
export const SUPERSEDED = "superseded";
export const STALE = "stale";
export const ERROR = "error";
export const REJECTED = "rejected";
export const UNAVAILABLE = "unavailable";

// The kind of a reply value: { kind, value, text }.
export function classify(value) {
  if (value === null || value === undefined) return { kind: NULL, value: null, text: "" };
  if (typeof value === "object" && !Array.isArray(value) && value.ok === false) {
    if (value.busy === true) return { kind: BUSY, value, text: "" };
    if (value.superseded === true) return { kind: SUPERSEDED, value, text: "" };
    if (value.stale === true) return { kind: STALE, value, text: "" };
    const text = typeof value.error === "string" ? value.error
      : typeof value.rejected === "string" ? value.rejected : "";
    return { kind: ERROR, value, text };
  }
  return { kind: OK, value, text: "" };
}

// Whether the window offers the function.
export function available(name, scope = globalThis) {
  return typeof scope[name] === "function";
}

// Calls a program function and classifies its reply; never throws.
export async function call(name, ...args) {
  return callIn(globalThis, name, args);
}

export async function callIn(scope, name, args) {
  const fn = scope[name];
  if (typeof fn !== "function") return { kind: UNAVAILABLE, value: undefined, text: "" };
  let value;
  try {
    value = await fn(...args);
  } catch (reason) {
    return { kind: REJECTED, value: reason, text: "" };
  }
  const result = classify(value);
  if (result.kind === ERROR && value.dialog === true) announceDialogFailure(result.text);
  return result;
}

// A dialog the program could not show (its program missing, an option refused) fails the call
// whatever view made it; the window shows it once, through the listener of DIALOG_FAILED.
export const DIALOG_FAILED = "dialog-failed";

function announceDialogFailure(text) {
  if (typeof globalThis.dispatchEvent === "function" && typeof CustomEvent === "function")
    globalThis.dispatchEvent(new CustomEvent(DIALOG_FAILED, { detail: text }));
}

// Requests of one kind where only the latest counts: a reply that arrives after a newer request
// was made comes back as superseded, whatever the program answered.
export function latestOnly(scope = globalThis) {
  let serial = 0;
  return async (name, ...args) => {
    const mine = ++serial;
    const result = await callIn(scope, name, args);
    if (mine !== serial) return { kind: SUPERSEDED, value: result.value, text: "" };
    return result;
  };
}

// Runs a job at most once at a time: a second start while the first runs gets busy without
// calling the program (a double click never starts a second job).
export function singleFlight(scope = globalThis) {
  let running = false;
  const run = async (name, ...args) => {
    if (running) return { kind: BUSY, value: undefined, text: "" };
    running = true;
    try {
      return await callIn(scope, name, args);
    } finally {
      running = false;
    }
  };
  run.running = () => running;
  return run;
}
