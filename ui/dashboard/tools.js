// The tools view: sorting downloads into folders (and the duplicates it leaves to the Trash),
// the DDD sync, the export of all drivers, the file archive and the finder window.
import { h } from "#dom";
import { icon } from "#svg";
import { OK, NULL, STALE, BUSY, ERROR } from "#call";
import { number } from "#format";
import { openDialog } from "#dialog";
import { actionButton, busyLine, busyReplyLine, errorBlock, cancelledBanner, fetchOnce, tabStrip } from "#states";
import { tiles, factsBanner } from "#table";
import { planLists, plannedFiles, syncOutcome, sizeText, share, trashOutcome } from "#toolsModel";
import { walkFacts } from "#fleetModel";
import { part, patchPart, runJob, jobState, jobCard, runCard, viewState, progressBar } from "#jobs";

const TABS = [
  { id: "sort", label: (t) => t("tools.tabSort") },
  { id: "sync", label: (t) => t("tools.tabSync") },
  { id: "export", label: (t) => t("tools.tabExport") },
  { id: "archive", label: (t) => t("tools.tabArchive") },
  { id: "finder", label: (t) => t("tools.tabFinder") },
];

export const toolsView = {
  title: (app) => app.t("nav.tools"),
  render(app) {
    const current = TABS.some((x) => x.id === app.store.get().toolsTab) ? app.store.get().toolsTab : "sort";
    const { state, nodes } = { sort, sync, export: exportAll, archive, finder }[current](app);
    return {
      state,
      nodes: [tabStrip(app, TABS, current, "toolsTab", app.t("nav.tools")),
        h("div", { class: "tab-panel wide", attrs: { role: "tabpanel", "aria-labelledby": `tab-${current}` }, data: { tab: current } }, nodes)],
    };
  },
};

const flag = (on) => (on ? "1" : "0");
const count = (app, n) => number(app.lang(), Number(n ?? 0));
const stateOfPart = (s) => (s === "idle" ? "ready" : s === "busy-elsewhere" ? "busy" : s);

function toggle(app, { name, label, hint, checked, disabled, onChange }) {
  return h("label", { class: "check", data: { option: name } },
    h("input", { attrs: { type: "checkbox", checked, disabled }, data: { focus: `opt-${name}`, setting: name }, on: { change: (e) => onChange(e.target.checked) } }),
    h("span", {}, h("span", { text: label }), hint ? h("small", { class: "muted hint", text: hint }) : null));
}

// A setting's switch: drawn from the last settings reply, "not saved" when it did not take.
function settingToggle(app, { field, setter, label, hint }) {
  return h("div", { class: "toggle-row", data: { field } },
    toggle(app, {
      name: field, label, hint, checked: app.settings()[field] === true, disabled: !app.has(setter),
      onChange: async (on) => app.applySettings(await app.call(setter, flag(on)), { [field]: on }),
    }),
    app.unsaved(field) ? h("span", { class: "unsaved", data: { unsaved: "" }, text: app.t("state.notSaved") }) : null);
}

function resultTiles(app, items) {
  return tiles(items.filter(([, , v]) => v !== undefined && v !== null).map(([key, label, value, tone]) =>
    ({ key, label: app.t(label), value: count(app, value), tone: Number(value) > 0 ? tone : "" })));
}

function scanStatusLines(app, v) {
  return walkFacts(v).filter((f) => f.key !== "fleet.walkCancelled").map((f) => (f.n ? app.tp(f.key, f.n) : app.t(f.key)));
}

const LIST_TITLES = { drivers: "fleet.drivers", vehicles: "fleet.vehicles", companies: "sort.companies", workshops: "sort.workshops" };

// ---- sorting -----------------------------------------------------------------------------------

async function pickSource(app) {
  const result = await app.call("tachoSortPickSource");
  if (result.kind !== OK || typeof result.value !== "string" || result.value === "") return;
  patchPart(app, "sortPlan", { source: result.value });
  makePlan(app);
}

function makePlan(app) {
  const source = part(app, "sortPlan").source;
  if (source) runJob(app, "sortPlan", { fn: "tachoSortPlan", args: [source], progress: "__sortProgress" });
}

function options(app) {
  const o = part(app, "sortOptions");
  const s = app.settings();
  return { move: o.move === true, keep: o.keep === true, monthly: s.sortMonthly === true, rename: s.sortRename === true };
}

// Asks before anything is moved or copied, naming what will happen to how many files.
async function confirmSort(app, inPlace, dest) {
  const t = app.t;
  const plan = part(app, "sortPlan").result?.value ?? {};
  const o = options(app);
  const files = plannedFiles(plan);
  const lines = [
    app.tp(o.move ? "sort.confirmMove" : "sort.confirmCopy", files),
    h("p", { class: "path", text: inPlace ? part(app, "sortPlan").source : dest }),
    o.move ? t("sort.confirmMoveNote") : null,
    o.keep ? null : t("sort.confirmDuplicates"),
  ].filter(Boolean).map((x) => (typeof x === "string" ? h("p", { text: x }) : x));
  const answer = await openDialog({
    name: "sort-confirm", title: t(inPlace ? "sort.inPlace" : "sort.toTarget"), content: lines,
    actions: [{ value: "cancel", label: t("tools.cancel") }, { value: "go", label: t(o.move ? "sort.doMove" : "sort.doCopy"), primary: true }],
  });
  return answer === "go";
}

async function applySort(app, inPlace) {
  const source = part(app, "sortPlan").source;
  if (!source) return;
  const o = options(app);
  let dest = "";
  if (!inPlace) {
    const picked = await app.call("tachoSortPickDest", source);
    // A target the sort may not use (inside the source, or holding it) is refused before the run is offered.
    if (picked.kind === ERROR) {
      patchPart(app, "sortRun", { phase: "done", result: picked, refused: true, run: (part(app, "sortRun").run ?? 0) + 1 });
      return;
    }
    if (picked.kind !== OK || typeof picked.value !== "string" || picked.value === "") return;
    dest = picked.value;
  }
  if (!(await confirmSort(app, inPlace, dest))) return;
  const result = inPlace
    ? await runJob(app, "sortRun", { fn: "tachoSortApplyInPlace", args: [source, flag(o.move), flag(o.monthly), flag(o.keep), flag(o.rename)], progress: "__sortProgress", writes: true, extra: { refused: false } })
    : await runJob(app, "sortRun", { fn: "tachoSortApply", args: [source, dest, flag(o.move), flag(o.monthly), flag(o.keep), flag(o.rename)], progress: "__sortProgress", writes: true, extra: { refused: false } });
  // The duplicates a run leaves stay on offer until a later run brings its own: a run that
  // keeps its duplicates still ends the earlier offer in the program, which the page then
  // learns when the offer is taken up.
  // A run with failed copies still offers the duplicates it found.
  const ran = result?.kind === OK || (result?.kind === ERROR && result.value && typeof result.value === "object" && "copied" in result.value);
  const v = ran ? result.value : null;
  if (v && typeof v.duplicatesId === "string" && v.duplicatesId !== "" && Number(v.duplicates) > 0) {
    app.store.set({ sortOffer: { id: v.duplicatesId, n: Number(v.duplicates), ...offerFolders(v) } });
    patchPart(app, "sortTrash", { phase: "idle", result: null });
  }
}

// Where the offered duplicates lie and where the copy of each content stays, as the program
// counted them: the folders with the most first, and how many folders there are in all.
function offerFolders(v) {
  return { from: v.duplicatesFrom ?? [], fromCount: Number(v.duplicatesFromCount ?? 0), stay: v.duplicatesStay ?? [], stayCount: Number(v.duplicatesStayCount ?? 0) };
}

function folderList(app, name, heading, list, total) {
  const items = Array.isArray(list) ? list : [];
  if (items.length === 0) return [];
  const more = Math.max(0, Number(total ?? 0) - items.length);
  return [h("p", { class: "trash-folders-lead", text: app.t(heading) }),
    h("ul", { class: "plain trash-folders", data: { folders: name } }, items.map((f) => h("li", {},
      h("span", { class: "path", text: String(f.folder ?? "") }),
      h("span", { class: "muted", text: [app.tp("onb.files", Number(f.n ?? 0)), f.downloads === true ? app.t("sort.trashDownloadFolder") : null].filter(Boolean).join(" · ") })))),
    more > 0 ? h("p", { class: "muted", data: { more }, text: app.t("sort.more", count(app, more)) }) : null];
}

async function trashDuplicates(app) {
  const offer = part(app, "sortOffer");
  const n = Number(offer.left ?? offer.n ?? 0);
  const t = app.t;
  const answer = await openDialog({
    name: "trash-confirm", title: t("sort.trashTitle"),
    content: [h("p", { text: app.tp("sort.trashConfirm", n) }),
      ...folderList(app, "go", "sort.trashFrom", offer.from, offer.fromCount),
      ...folderList(app, "stay", "sort.trashStays", offer.stay, offer.stayCount),
      h("p", { class: "muted", text: t("sort.trashNote") })],
    actions: [{ value: "cancel", label: t("tools.cancel") }, { value: "go", label: t("sort.trashDo"), primary: true }],
  });
  if (answer !== "go") return;
  const result = await runJob(app, "sortTrash", { fn: "tachoSortTrashDuplicates", args: [offer.id ?? "", String(n)], progress: "__sortTrashProgress", writes: true });
  if (result?.kind === OK || (result?.kind === ERROR && Number.isFinite(Number(result.value?.remaining))))
    patchPart(app, "sortOffer", { left: Number(result.value.remaining ?? 0), ...offerFolders(result.value) });
  else if (result?.kind === STALE) patchPart(app, "sortOffer", { left: 0 });
}

function sort(app) {
  const t = app.t;
  const plan = part(app, "sortPlan");
  const runP = part(app, "sortRun");
  const trash = part(app, "sortTrash");
  const planState = jobState(plan);
  const runState = jobState(runP);
  const trashState = jobState(trash);
  const anyBusy = [planState, runState, trashState].includes("busy");
  const nodes = [];

  nodes.push(runCard(app, "sortPlan", t("tools.tabSort"), planState,
    h("p", { class: "muted", text: t("sort.lead") }),
    h("div", { class: "toolbar" },
      actionButton(app, { name: "sort-source", label: t("sort.pickSource"), needs: "tachoSortPickSource", primary: !plan.source, disabled: anyBusy, iconName: "folder", run: () => pickSource(app) }),
      plan.source ? h("span", { class: "path", data: { field: "source" }, text: plan.source }) : null,
      anyBusy ? actionButton(app, { name: "sort-cancel", label: t("tools.cancel"), needs: "tachoCancelSort", run: () => app.call("tachoCancelSort") }) : null),
    planBody(app, plan, planState, anyBusy)));

  if (runP.phase) nodes.push(runCard(app, "sortRun", t("sort.resultTitle"), runState, runBody(app, runP, runState)));
  if (part(app, "sortOffer").id) nodes.push(runCard(app, "sortTrash", t("sort.trashTitle"), trashState, trashBlock(app, part(app, "sortOffer"), trash, trashState, anyBusy)));
  return { state: viewState([stateOfPart(planState), runP.phase ? stateOfPart(runState) : "ready", stateOfPart(trashState)]), nodes };
}

function sortProgressLine(app, p) {
  const pr = p.progress ?? {};
  if (pr.phase === "read" || pr.toRead > 0)
    return [progressBar(app.t("tools.tabSort"), share(pr.read, pr.toRead)), busyLine(app.t("sort.progressRead", count(app, pr.read), count(app, pr.toRead)))];
  return [progressBar(app.t("tools.tabSort"), null), busyLine(app.t("dir.progressWalk", count(app, pr.folders), count(app, pr.files), count(app, pr.tacho)))];
}

function planBody(app, plan, state, anyBusy) {
  const t = app.t;
  if (state === "busy") return sortProgressLine(app, plan);
  if (state === "busy-elsewhere") return busyReplyLine(app, plan.result);
  if (state === "error") return errorBlock(app, t("sort.planFailed"), plan.result);
  if (state !== "ready" && state !== "cancelled") return null;
  const v = plan.result.value;
  const o = options(app);
  const lists = planLists(v);
  return [
    state === "cancelled" ? cancelledBanner(app) : null,
    factsBanner(app, { name: "walk", lines: scanStatusLines(app, v) }),
    unreadableList(app, v), unreadableFolderSentences(app, v),
    resultTiles(app, [["filesScanned", "sort.filesScanned", v.filesScanned], ["drivers", "fleet.drivers", v.drivers],
      ["vehicles", "fleet.vehicles", v.vehicles], ["companies", "sort.companies", v.companies], ["workshops", "sort.workshops", v.workshops],
      ["unclassified", "sort.unclassified", v.unclassified, "warn"], ["monthFolders", "sort.monthFolders", v.monthFolders]]),
    h("div", { class: "plan-lists" }, lists.map((l) => h("div", { class: "plan-list", data: { list: l.kind } },
      h("h3", { text: `${t(LIST_TITLES[l.kind])} (${count(app, l.count)})` }),
      l.items.length === 0 ? h("p", { class: "muted", text: "–" }) : h("ul", { class: "plain compact" },
        l.items.map((item) => h("li", { class: "line" }, h("span", { text: item.label }), h("span", { class: "muted", text: app.tp("onb.files", item.files ?? 0) })))),
      l.more > 0 ? h("p", { class: "muted", data: { more: l.more }, text: t("sort.more", count(app, l.more)) }) : null))),
    h("div", { class: "options" },
      toggle(app, { name: "move", label: t("sort.optMove"), hint: t("sort.optMoveHint"), checked: o.move, disabled: anyBusy, onChange: (on) => patchPart(app, "sortOptions", { move: on }) }),
      settingToggle(app, { field: "sortMonthly", setter: "tachoSetSortMonthly", label: t("sort.optMonthly") }),
      toggle(app, { name: "keep", label: t("sort.optKeep"), hint: t("sort.optKeepHint"), checked: o.keep, disabled: anyBusy, onChange: (on) => patchPart(app, "sortOptions", { keep: on }) }),
      settingToggle(app, { field: "sortRename", setter: "tachoSetSortRename", label: t("sort.optRename") })),
    h("div", { class: "actions" },
      actionButton(app, { name: "sort-apply", label: t("sort.toTarget"), needs: "tachoSortApply", primary: true, disabled: anyBusy || plannedFiles(v) === 0, run: () => applySort(app, false) }),
      actionButton(app, { name: "sort-in-place", label: t("sort.inPlace"), needs: "tachoSortApplyInPlace", disabled: anyBusy || plannedFiles(v) === 0, run: () => applySort(app, true) })),
  ];
}

function runBody(app, runP, state) {
  const t = app.t;
  if (state === "busy") return sortProgressLine(app, runP);
  if (state === "busy-elsewhere") return busyReplyLine(app, runP.result);
  // A run that placed some files and failed others shows both: the failure first.
  const ran = runP.result?.value && typeof runP.result.value === "object" && "copied" in runP.result.value;
  if (state === "error" && !ran) return errorBlock(app, t(runP.refused ? "sort.toTarget" : "sort.runFailed"), runP.result);
  if (state !== "ready" && state !== "cancelled" && state !== "error") return null;
  const v = runP.result.value;
  const dupes = Number(v.duplicates ?? 0);
  return [
    state === "error" ? errorBlock(app, t("sort.runFailed"), runP.result) : null,
    state === "cancelled" ? cancelledBanner(app) : null,
    factsBanner(app, { name: "walk", lines: scanStatusLines(app, v) }),
    resultTiles(app, [["copied", v.moved ? "sort.moved" : "tools.copied", v.copied], ["skipped", "tools.skipped", v.skipped],
      ["failed", "tools.failed", v.failed, "bad"], ["removed", "sort.removed", v.moved ? v.removed : null], ["kept", "sort.kept", v.moved && Number(v.kept ?? 0) > 0 ? v.kept : null],
      ["renamedFiles", "sort.renamedFiles", v.renamed ? v.renamedFiles : null], ["duplicates", "sort.duplicates", dupes, "warn"]]),
    failureList(app, v),
    unreadableList(app, v), unreadableFolderSentences(app, v),
    v.dest ? h("p", {}, h("span", { class: "muted", text: t("sort.dest") }), " ", h("span", { class: "path", data: { field: "dest" }, text: v.dest })) : null,
  ];
}

function trashBlock(app, offer, trash, state, anyBusy) {
  const dupes = Number(offer.n ?? 0);
  const t = app.t;
  const nodes = [];
  if (state === "busy") {
    const pr = trash.progress ?? {};
    nodes.push(progressBar(t("sort.trashTitle"), share(pr.done, pr.total)), busyLine(t("sort.trashProgress", count(app, pr.done), count(app, pr.total ?? dupes))));
  } else if (state === "busy-elsewhere") {
    nodes.push(busyReplyLine(app, trash.result));
  } else if (state === "stale") {
    nodes.push(h("div", { class: "banner", attrs: { role: "status" }, data: { banner: "stale" } },
      h("span", { text: t("sort.trashStale") }),
      actionButton(app, { name: "sort-again", label: t("sort.again"), run: () => { app.store.set({ sortRun: {}, sortTrash: {}, sortOffer: {} }); makePlan(app); } })));
  } else if (state === "error") {
    nodes.push(errorBlock(app, t("sort.trashFailed"), trash.result));
    const r = trash.result.value ?? {};
    // The moves that did happen, beside the failures.
    if (Number(r.trashed ?? 0) > 0 || Number(r.failed ?? 0) > 0)
      nodes.push(h("p", { data: { field: "trashCounts" }, text: [app.tp("sort.trashed", r.trashed ?? 0),
        r.notRemoved > 0 ? app.tp("sort.notRemoved", r.notRemoved) : null, r.movedByOther > 0 ? app.tp("sort.movedByOther", r.movedByOther) : null,
        r.remaining > 0 ? app.tp("sort.remaining", r.remaining) : null].filter(Boolean).join(" ") }));
  } else if (state === "ready" || state === "cancelled") {
    const r = trash.result.value;
    const outcome = trashOutcome(r);
    nodes.push(h("div", { class: `banner${outcome === "done" ? "" : " warn"}`, attrs: { role: "status" }, data: { banner: `trash-${outcome}` } },
      icon(outcome === "done" ? "check" : "warning"),
      h("span", { text: [app.tp("sort.trashed", r.trashed ?? 0), r.notRemoved > 0 ? app.tp("sort.notRemoved", r.notRemoved) : null,
        r.movedByOther > 0 ? app.tp("sort.movedByOther", r.movedByOther) : null,
        r.remaining > 0 ? app.tp("sort.remaining", r.remaining) : null].filter(Boolean).join(" ") })));
  }
  const left = Number(offer.left ?? dupes);
  if (left > 0 && state !== "busy" && state !== "stale")
    nodes.push(h("div", { class: "actions" }, actionButton(app, {
      name: "sort-trash", label: app.tp("sort.trashButton", left), needs: "tachoSortTrashDuplicates", disabled: anyBusy, run: () => trashDuplicates(app),
    })));
  return nodes;
}

// ---- DDD sync ------------------------------------------------------------------------------------

function sync(app) {
  const t = app.t;
  const p = part(app, "sync");
  const state = jobState(p);
  const nodes = [h("p", { class: "muted", text: t("sync.lead") }),
    h("div", { class: "actions" }, actionButton(app, { name: "sync-start", label: t("sync.start"), needs: "tachoSync", primary: true, busy: state === "busy", run: () => runJob(app, "sync", { fn: "tachoSync", writes: true }) }))];
  let shown = state;
  if (state === "busy") nodes.push(progressBar(t("tools.tabSync"), null), busyLine(t("sync.running")));
  else if (state === "busy-elsewhere") nodes.push(busyReplyLine(app, p.result));
  else if (p.result && (p.result.kind === OK || p.result.kind === ERROR)) {
    const v = p.result.value ?? {};
    const outcome = syncOutcome(v);
    if (outcome === "cancelled") shown = "idle";
    else if (outcome === "rootUnreadable") {
      shown = "error";
      nodes.push(h("div", { class: "banner error", attrs: { role: "alert" }, data: { banner: "error" } }, icon("warning"), h("span", { text: t("sync.rootUnreadable") })));
    } else {
      if (outcome === "failed") shown = "error";
      // A target that is not there stops the run before any file: said once, without counts.
      const stoppedAtOnce = typeof v.error === "string" && v.error !== "" && ["copied", "skipped", "failed"].every((k) => Number(v[k] ?? 0) === 0);
      nodes.push(
        outcome === "failed" ? errorBlock(app, t("sync.failed"), p.result) : null,
        factsBanner(app, { name: "incomplete", lines: [v.incomplete ? t("sync.incomplete") : null, v.foldersUnreadable > 0 ? app.tp("fleet.foldersUnreadable", v.foldersUnreadable) : null] }),
        stoppedAtOnce ? null : resultTiles(app, [["copied", "tools.copied", v.copied], ["skipped", "tools.skipped", v.skipped], ["failed", "tools.failed", v.failed, "bad"], ["foldersSkipped", "sync.foldersSkipped", v.foldersSkipped]]),
        failureList(app, v));
    }
  } else if (state === "error") nodes.push(errorBlock(app, t("sync.failed"), p.result));
  return { state: stateOfPart(shown), nodes: jobCard("sync", t("tools.tabSync"), shown, nodes) };
}

// ---- export of all drivers ------------------------------------------------------------------------

// The files a sort or sync could not place, each sentence naming its file and reason, and how
// many more failed; shown when more than the one the failure banner names failed.
function failureList(app, v) {
  const items = Array.isArray(v.failures) ? v.failures : [];
  const failed = Number(v.failed ?? 0);
  if (failed < 2 || items.length === 0) return null;
  const more = Math.max(0, failed - items.length);
  return h("div", { class: "plan-list", data: { list: "failures" } },
    h("h3", { text: `${app.t("tools.failedFiles")} (${count(app, failed)})` }),
    h("ul", { class: "plain compact" }, items.map((item) => h("li", { class: "line" }, h("span", { class: "path", text: app.fromGerman(String(item)) })))),
    more > 0 ? h("p", { class: "muted", data: { more }, text: app.t("sort.more", count(app, more)) }) : null);
}

// The files a sort could not read, each sentence naming its file and why (a name that is no valid
// text asks for a new name), and how many more there were.
function unreadableList(app, v) {
  const items = Array.isArray(v.unreadableFiles) ? v.unreadableFiles : [];
  if (items.length === 0) return null;
  const n = Math.max(Number(v.filesUnreadable ?? 0), items.length);
  const more = n - items.length;
  return h("div", { class: "plan-list", data: { list: "unreadable" } },
    h("h3", { text: app.t("drv.filesUnreadable", count(app, n)) }),
    h("ul", { class: "plain compact" }, items.map((item) => h("li", { class: "line" }, h("span", { class: "path", text: app.fromGerman(String(item)) })))),
    more > 0 ? h("p", { class: "muted", data: { more }, text: app.t("sort.more", count(app, more)) }) : null);
}

// The folders a sort passed over for a name that is no valid text, each sentence naming its
// folder and what to do; the banner counts them among the unreadable folders.
function unreadableFolderSentences(app, v) {
  const items = Array.isArray(v.unreadableFolders) ? v.unreadableFolders : [];
  if (items.length === 0) return null;
  return h("div", { class: "plan-list", data: { list: "unreadable-folders" } },
    h("h3", { text: app.t("drv.foldersUnreadable", count(app, Math.max(Number(v.foldersUnreadable ?? 0), items.length))) }),
    h("ul", { class: "plain compact" }, items.map((item) => h("li", { class: "line" }, h("span", { class: "path", text: app.fromGerman(String(item)) })))));
}

// The files the export could not read, each with its reason, and how many more there were.
function skippedList(app, v) {
  const items = Array.isArray(v.skipped) ? v.skipped : [];
  const more = Number(v.skippedMore) || 0;
  if (items.length === 0 && more === 0) return null;
  return h("div", { class: "plan-list", data: { list: "skipped" } },
    h("h3", { text: `${app.t("exp.skipped")} (${count(app, items.length + more)})` }),
    h("ul", { class: "plain compact" }, items.map((item) => h("li", { class: "line" },
      h("span", { class: "path", text: String(item.path ?? "") }), h("span", { class: "muted", text: app.fromGerman(String(item.reason ?? "")) })))),
    more > 0 ? h("p", { class: "muted", data: { more }, text: app.t("sort.more", count(app, more)) }) : null);
}

// The files of drivers none of whose downloads could be analysed, though they were read: each
// with the driver its card names, where that reads, and the reason; and how many more there were.
function unusableList(app, v) {
  const items = Array.isArray(v.unusable) ? v.unusable : [];
  const more = Number(v.unusableMore) || 0;
  if (items.length === 0 && more === 0) return null;
  return h("div", { class: "plan-list", data: { list: "unusable" } },
    h("h3", { text: `${app.t("exp.unusable")} (${count(app, items.length + more)})` }),
    h("ul", { class: "plain compact" }, items.map((item) => h("li", { class: "line" },
      item.driver ? h("span", { data: { field: "driver" }, text: String(item.driver) }) : null,
      h("span", { class: "path", text: String(item.path ?? "") }), h("span", { class: "muted", text: app.fromGerman(String(item.reason ?? "")) })))),
    more > 0 ? h("p", { class: "muted", data: { more }, text: app.t("sort.more", count(app, more)) }) : null);
}

// A list of program sentences of the reply's `list` under its heading, and how many more there
// were (`${list}More`): what a stopped run into the folder had left, as this run found and
// settled it ("stoppedRun"); the files the run planned and did not write, for which the folder
// keeps its "not finished" mark ("notWritten").
function sentenceList(app, v, list, heading) {
  const items = Array.isArray(v[list]) ? v[list] : [];
  const more = Number(v[`${list}More`]) || 0;
  if (items.length === 0 && more === 0) return null;
  return h("div", { class: "plan-list", data: { list } },
    h("h3", { text: `${app.t(heading)} (${count(app, items.length + more)})` }),
    h("ul", { class: "plain compact" }, items.map((sentence) => h("li", { class: "line" }, h("span", { text: app.fromGerman(String(sentence)) })))),
    more > 0 ? h("p", { class: "muted", data: { more }, text: app.t("sort.more", count(app, more)) }) : null);
}

function exportAll(app) {
  const t = app.t;
  const p = part(app, "exportAll");
  const state = jobState(p);
  const nodes = [h("p", { class: "muted", text: t("exp.lead") }),
    settingToggle(app, { field: "belFleet", setter: "tachoSetBelFleet", label: t("exp.letters"), hint: t("exp.lettersHint") }),
    settingToggle(app, { field: "includeManifest", setter: "tachoSetIncludeManifest", label: t("settings.includeManifest"), hint: t("settings.includeManifestHint") }),
    h("div", { class: "actions" }, actionButton(app, { name: "export-all", label: t("exp.start"), needs: "tachoExportAll", primary: true, busy: state === "busy", run: () => runJob(app, "exportAll", { fn: "tachoExportAll", progress: "__exportAllProgress", writes: true }) }))];
  let shown = state;
  if (state === "busy") {
    const [i, n] = Array.isArray(p.progress) ? p.progress : [0, 0];
    nodes.push(progressBar(t("tools.tabExport"), share(i, n)), busyLine(n > 0 ? t("exp.progress", count(app, i), count(app, n)) : t("exp.planning")));
  } else if (state === "busy-elsewhere") nodes.push(busyReplyLine(app, p.result));
  else if (p.result && (p.result.kind === OK || (p.result.kind === ERROR && p.result.value && "drivers" in p.result.value))) {
    const v = p.result.value;
    nodes.push(h("div", { class: "result-card", data: { part: "exportResult" } },
      v.ok === false ? errorBlock(app, t("exp.failed"), p.result) : h("p", { class: "state-title", text: t("exp.done") }),
      factsBanner(app, { name: "incomplete", lines: [v.incomplete ? t("sync.incomplete") : null, v.filesUnreadable > 0 ? app.tp("fleet.filesUnreadable", v.filesUnreadable) : null, v.foldersUnreadable > 0 ? app.tp("fleet.foldersUnreadable", v.foldersUnreadable) : null] }),
      resultTiles(app, [["drivers", "fleet.drivers", v.drivers], ["months", "exp.months", v.months], ["pdf", "exp.pdf", v.pdf], ["pdfFail", "exp.pdfFail", v.pdfFail, "bad"],
        ["csv", "exp.csv", v.csv], ["csvFail", "exp.csvFail", v.csvFail, "bad"], ["belehrungen", "exp.lettersDone", v.belehrungen], ["belFail", "exp.lettersFail", v.belFail, "bad"],
        ["filesVehicle", "exp.filesVehicle", v.filesVehicle]]),
      sentenceList(app, v, "notWritten", "exp.notWritten"), skippedList(app, v), unusableList(app, v),
      sentenceList(app, v, "stoppedRun", "exp.stoppedRun")));
  } else if (state === "error") nodes.push(errorBlock(app, t("exp.failed"), p.result));
  if (state === "idle") shown = "idle";
  return { state: stateOfPart(shown), nodes: jobCard("exportAll", t("tools.tabExport"), shown, nodes) };
}

// ---- archive -------------------------------------------------------------------------------------

function loadInfo(app) {
  return runJob(app, "archiveInfo", { fn: "tachoArchiveInfo" });
}

async function clearArchive(app) {
  const t = app.t;
  const answer = await openDialog({
    name: "archive-clear", title: t("arch.clearTitle"),
    content: [h("p", { text: t("arch.clearConfirm") }), h("p", { class: "muted", text: t("arch.clearNote") })],
    actions: [{ value: "cancel", label: t("tools.cancel") }, { value: "go", label: t("arch.clear"), primary: true }],
  });
  if (answer !== "go") return;
  await runJob(app, "archiveClear", { fn: "tachoArchiveClear" });
  loadInfo(app);
}

function archive(app) {
  const t = app.t;
  if (app.has("tachoArchiveInfo")) fetchOnce(app, "archiveInfo", () => loadInfo(app));
  const info = part(app, "archiveInfo");
  const verify = part(app, "archiveVerify");
  const clear = part(app, "archiveClear");
  const verifyState = jobState(verify);
  const clearState = jobState(clear);
  const busy = verifyState === "busy" || clearState === "busy";
  const bytes = info.result?.kind === OK ? info.result.value?.bytes : null;
  const nodes = [h("p", { class: "muted", text: t("arch.lead") }),
    h("dl", { class: "facts" }, h("dt", { text: t("arch.size") }), h("dd", { data: { field: "archiveSize" }, text: typeof bytes === "number" ? sizeText(app.lang(), bytes) : "–" })),
    h("div", { class: "actions" },
      actionButton(app, { name: "archive-verify", label: t("arch.verify"), needs: "tachoArchiveVerify", primary: true, busy: verifyState === "busy", disabled: busy, run: () => runJob(app, "archiveVerify", { fn: "tachoArchiveVerify", progress: "__archiveProgress" }) }),
      actionButton(app, { name: "archive-clear", label: t("arch.clear"), needs: "tachoArchiveClear", busy: clearState === "busy", disabled: busy, run: () => clearArchive(app) }))];
  if (verifyState === "busy") nodes.push(progressBar(t("arch.verify"), null), busyLine(app.tp("arch.checking", Number(verify.progress ?? 0))));
  else if (verifyState === "error") nodes.push(errorBlock(app, t("arch.verifyFailed"), verify.result));
  else if (verifyState === "busy-elsewhere") nodes.push(busyLine(t("state.busy")));
  else if (verifyState === "ready" || verifyState === "cancelled") {
    const v = verify.result.value;
    nodes.push(verifyState === "cancelled" ? cancelledBanner(app) : null,
      resultTiles(app, [["checked", "arch.checked", v.checked], ["removed", "arch.removed", v.removed],
        ["offline", "arch.offline", Number(v.offline ?? 0) > 0 ? v.offline : null, "warn"]]));
  }
  if (clearState === "error") nodes.push(errorBlock(app, t("arch.clearFailed"), clear.result));
  else if (clearState === "ready") nodes.push(h("div", { class: "banner", attrs: { role: "status" }, data: { banner: "cleared" } }, icon("check"), h("span", { text: t("arch.cleared") })));
  const state = viewState([stateOfPart(verifyState), stateOfPart(clearState)]);
  return { state, nodes: jobCard("archive", t("tools.tabArchive"), state, nodes) };
}

// ---- finder ----------------------------------------------------------------------------------------

function finder(app) {
  const t = app.t;
  const p = part(app, "finderOpen");
  return {
    state: "ready",
    nodes: jobCard("finder", t("tools.tabFinder"), "ready",
      h("p", { class: "muted", text: t("tools.finderLead") }),
      h("div", { class: "actions" }, actionButton(app, { name: "open-finder", label: t("tools.finderOpen"), needs: "tachoOpenFinder", primary: true, iconName: "driver",
        run: async () => { patchPart(app, "finderOpen", { opened: true }); await app.call("tachoOpenFinder"); } })),
      p.opened ? h("p", { class: "muted", attrs: { role: "status" }, text: t("tools.finderOpening") }) : null),
  };
}
