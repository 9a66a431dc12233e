// The driver view: opening a download or reading a card, and the opened driver's period.
// Store keys: driver (the opened analysis and the open in progress), driverPeriod (the period
// every section and action follows), driverNotice (the last saved file or failure).
// It is the dashboard's first view: the drawing of an analysis (#driverSections) is code that
// comes after it, and an analysis that arrives first waits for it.
import { OK, NULL, BUSY, SUPERSEDED, ERROR, REJECTED, call, latestOnly } from "#call";
import { h } from "#dom";
import { emptyState, actionButton, busyLine, cancelledBanner, errorBlock, fetchOnce } from "#states";
import { monthsOf, keepPeriod, WHOLE, analysisSettingsKey, replyShape } from "#driverStart";
import { sourceGaps, sourceGapText } from "#driverModel";

const analyze = latestOnly();
const loadSections = () => import("#driverSections");
// Asked for at an open, so the code that draws the analysis travels while the program analyses;
// a failure here is left to the drawing, which asks again.
const prefetchSections = () => { loadSections().catch(() => {}); };
const handledOpens = new WeakSet();

function driverState(app) {
  return app.store.get().driver ?? { phase: "idle" };
}

function setDriver(app, patch) {
  app.store.set({ driver: { ...driverState(app), ...patch } });
}

// Progress of the search for the opened file's other downloads (never for a read card).
function listenForProgress(app) {
  globalThis.__openProgress = (p) => {
    const d = driverState(app);
    if (d.phase !== "opening" || d.card) return;
    setDriver(app, { progress: { folders: Number(p?.folders) || 0, tacho: Number(p?.tacho) || 0 } });
  };
  globalThis.__openKind = (kind) => {
    if (kind === "vehicle" && driverState(app).phase === "opening") setDriver(app, { vehicle: true });
  };
}

// `cardKey` (a search row's) names the driver of a file of several cards' downloads.
export async function openPath(app, path, cardKey = "") {
  listenForProgress(app);
  prefetchSections();
  setDriver(app, { phase: "opening", card: false, progress: null, vehicle: false, stopping: false, fresh: true });
  settle(app, await analyze("tachoAnalyze", path, cardKey), { fresh: true });
}

async function analyseAgain(app) {
  listenForProgress(app);
  setDriver(app, { phase: "opening", progress: null, vehicle: false, stopping: false, fresh: false });
  settle(app, await analyze("tachoAnalyze", ""), { fresh: false });
}

async function readCard(app, reader) {
  prefetchSections();
  const shownCard = driverState(app).card;
  setDriver(app, { phase: "reading", card: true, progress: null, readers: null, fresh: true });
  settle(app, await analyze("tachoReadCard", reader), { fresh: true, read: { shownCard } });
}

async function chooseReader(app) {
  const result = await call("tachoListReaders");
  const readers = result.kind === OK && Array.isArray(result.value) ? result.value.filter((r) => typeof r === "string") : [];
  // No card service and no reader are different troubles, each with its own remedy.
  const readerTrouble = result.kind === ERROR && result.text ? result.text : null;
  setDriver(app, { readers, readerTrouble, phase: driverState(app).analysis ? "ready" : "idle" });
}

// The end of an open: the analysis, a hand-over to the vehicle view or a shared state.
function settle(app, result, { fresh, read = null }) {
  if (result.kind === SUPERSEDED) return;
  const previous = driverState(app);
  const back = previous.analysis ? "ready" : "idle";
  const failed = !(result.kind === OK && ["driver", "vehicle"].includes(replyShape(result.value))) &&
    result.kind !== NULL && result.kind !== BUSY;
  if (read && failed) {
    // A card read that did not finish analyses nothing: the analysis shown before stays, with
    // the read's failure above it.
    const failure = { kind: result.kind === REJECTED ? REJECTED : ERROR, text: result.text, cardRead: true };
    return setDriver(app, { phase: previous.analysis ? "ready" : "error", card: read.shownCard, failure });
  }
  if (result.kind === OK && replyShape(result.value) === "driver") {
    const analysis = result.value;
    const months = monthsOf(analysis);
    const period = fresh ? (months.length ? { kind: "month", key: months[0] } : WHOLE)
      : keepPeriod(app.store.get().driverPeriod, months);
    app.store.set({
      driver: { phase: "ready", analysis, card: previous.card, settingsKey: analysisSettingsKey(app.settings()), failure: null },
      driverPeriod: period, driverNotice: null,
    });
    performance.mark("driver:shown");
    return;
  }
  if (result.kind === OK && replyShape(result.value) === "vehicle") {
    setDriver(app, { phase: back, vehicle: false });
    app.store.set({ vehicleReply: { value: result.value, at: Date.now() } });
    app.go("vehicle");
    return;
  }
  if (result.kind === NULL) return setDriver(app, { phase: back });
  if (result.kind === BUSY) return setDriver(app, { phase: back, failure: { kind: BUSY } });
  const dlc = result.kind === ERROR && result.value?.dlc === true;
  // A driver whose downloads are all set aside: the refusal names him and each file's reason.
  const setAside = result.kind === ERROR && Array.isArray(result.value?.sourceFiles) ? result.value : null;
  setDriver(app, { phase: "error", failure: { kind: result.kind === OK ? ERROR : result.kind, text: result.text, dlc, setAside }, analysis: null });
}

function openingNodes(app, d) {
  const t = app.t;
  if (d.phase === "reading") return busyLine(t("drv.reading"));
  const nodes = [busyLine(d.vehicle ? t("drv.openingVehicle") : t("drv.opening"))];
  if (d.progress && !d.card) {
    nodes.push(h("div", { class: "banner", data: { banner: "search" } },
      h("span", { class: "banner-text", text: t("drv.searching", d.progress.folders, d.progress.tacho) }),
      actionButton(app, {
        name: "stop-search", label: t("drv.stopSearch"), needs: "tachoCancelAnalyze", busy: d.stopping,
        run: () => { setDriver(app, { stopping: true }); call("tachoCancelAnalyze"); },
      })));
  }
  return nodes;
}

function readerNodes(app, readers, trouble) {
  const t = app.t;
  if (trouble)
    return h("div", { class: "banner warn", data: { banner: "no-service" } }, h("span", { text: app.fromGerman(trouble) }));
  if (readers.length === 0)
    return h("div", { class: "banner warn", data: { banner: "no-reader" } }, h("span", { text: t("drv.noReader") }));
  return h("div", { class: "card", data: { panel: "readers" } },
    h("h2", { text: t("drv.chooseReader") }),
    h("div", { class: "actions" }, readers.map((name, i) => actionButton(app, {
      name: `reader-${i}`, label: name, run: () => readCard(app, name), needs: "tachoReadCard",
    }))));
}

function failureNodes(app, failure) {
  const t = app.t;
  if (!failure) return null;
  if (failure.kind === BUSY) return busyLine(t("state.busy"));
  if (failure.dlc) {
    return h("div", { class: "banner error", attrs: { role: "alert" }, data: { banner: "error", reply: "dlc" } },
      h("div", {}, h("strong", { text: t("drv.dlcTitle") }), h("p", { text: t("drv.dlcText") })));
  }
  const block = errorBlock(app, t(failure.cardRead ? "drv.readFailed" : "drv.openFailed"),
    { kind: failure.kind === REJECTED ? REJECTED : ERROR, text: failure.text });
  if (failure.cardRead) block.dataset.reply = "card-read";
  return failure.setAside ? [block, setAsideDriverNodes(app, failure.setAside)] : block;
}

// The driver of a group of set-aside files alone, as their own records name him, with each
// file and its reason.
function setAsideDriverNodes(app, reply) {
  const driver = [reply.driver, reply.card].filter((part) => typeof part === "string" && part !== "").join(" ");
  return h("div", { class: "card", data: { panel: "set-aside-driver" } },
    h("p", { data: { field: "driver" }, text: app.t("drv.setAsideDriver", driver) }),
    h("ul", { class: "path", data: { field: "set-aside-files" } },
      sourceGaps(reply).map((gap) => h("li", { text: sourceGapText(app.t, gap) }))));
}

// Starts what the store asks for once: the start-up file, a chosen file, a card read, or the
// analysis again after a change of the settings it depends on.
function startRequests(app, d) {
  const state = app.store.get();
  fetchOnce(app, "driver:startup", async () => {
    const result = await call("tachoStartupFile");
    if (result.kind === OK && typeof result.value === "string" && result.value !== "") openPath(app, result.value);
  });
  // Each chosen file is its own request, even two within one millisecond.
  if (state.opened?.path && !handledOpens.has(state.opened)) {
    const opened = state.opened;
    handledOpens.add(opened);
    queueMicrotask(() => openPath(app, opened.path, opened.cardKey ?? ""));
  }
  if (state.cardRequest) fetchOnce(app, `driver:card:${state.cardRequest}`, () => chooseReader(app));
  if (d.phase === "ready" && d.analysis) {
    const key = analysisSettingsKey(app.settings());
    if (key !== d.settingsKey) fetchOnce(app, `driver:again:${key}`, () => analyseAgain(app));
  }
}

// The analysis drawn while its code waits: a line that says so, or the failure with the action
// that asks again.
function waitingNodes(app, code) {
  if (code.state !== "failed") return { state: "loading", nodes: busyLine(app.t("state.loading")) };
  return {
    state: "error",
    nodes: [errorBlock(app, app.t("nav.driver"), { kind: ERROR, text: "" }),
      actionButton(app, { name: "redo", label: app.t("state.redo"), run: () => app.retry("driverSections") })],
  };
}

export const driverView = {
  title: (app) => app.t("nav.driver"),
  render(app) {
    const d = driverState(app);
    startRequests(app, d);
    const head = [];
    if (Array.isArray(d.readers)) head.push(readerNodes(app, d.readers, d.readerTrouble));
    if (d.phase === "opening" || d.phase === "reading") {
      const code = d.analysis ? app.later("driverSections", loadSections) : null;
      const shown = code?.state === "ready" ? code.module.driverSections(app, d.analysis, { stale: true }) : null;
      return { state: "busy", nodes: [...head, openingNodes(app, d), shown] };
    }
    if (d.phase === "error") return { state: "error", nodes: [...head, failureNodes(app, d.failure)] };
    if (d.phase === "ready" && d.analysis) {
      const code = app.later("driverSections", loadSections);
      if (code.state !== "ready") {
        const waiting = waitingNodes(app, code);
        return { state: waiting.state, nodes: [...head, failureNodes(app, d.failure), waiting.nodes] };
      }
      return {
        state: "ready",
        nodes: [...head, failureNodes(app, d.failure), d.analysis.scanCancelled === true ? cancelledBanner(app) : null,
          code.module.driverSections(app, d.analysis, {})],
      };
    }
    return {
      state: "empty",
      nodes: [...head, failureNodes(app, d.failure), emptyState(app, {
        title: app.t("empty.driverTitle"), text: app.t("empty.driverText"),
        action: { name: "open-file", label: app.t("shell.openFile"), run: () => app.actions.openFile(), needs: "tachoOpenFile", iconName: "open" },
      })],
    };
  },
  print: (app) => import("#driverActions").then((m) => m.printPeriod(app)),
};
