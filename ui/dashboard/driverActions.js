// What the driver view does with its period: print (the window's print call), save a month into
// the year folder, export workbook and CSV, write the instruction letter and the attestation
// form, and look the driver up in the finder. Every result ends in the view's notice: the path
// with "show in folder", or a failure that never shows a path.
import { OK, NULL, BUSY, ERROR, REJECTED, call } from "#call";
import { h } from "#dom";
import { icon } from "#svg";
import { openDialog } from "#dialog";
import { actionButton, busyReplyText } from "#states";
import { periodArgument, plainFileName } from "#driverPeriod";
import { viewModel } from "#driverSections";
import { placePrintReport } from "#driverPrint";
import { languageName } from "#driverModel";
import { whileWriting } from "#closeGuard";

function busy(app, name, on) {
  const now = { ...(app.store.get().driverBusy ?? {}) };
  if (on) now[name] = true; else delete now[name];
  app.store.set({ driverBusy: now });
}

function isBusy(app, name) {
  return app.store.get().driverBusy?.[name] === true;
}

function notice(app, value) {
  app.store.set({ driverNotice: value });
}

function saved(app, path, extra = {}) {
  notice(app, { kind: "saved", path, ...extra });
}

// A failure under a translated headline; the program's sentence in the page language where the
// table knows it, else as it came (the writers' English texts). A busy answer is no failure:
// another document of the driver is being made, and nothing was started.
function failed(app, headline, result) {
  if (result?.kind === BUSY) return notice(app, { kind: "info", name: "busy", text: busyReplyText(app, result) });
  const text = result?.kind === REJECTED ? app.t("state.rejected") : result?.text ? app.fromGerman(result.text) : app.t("state.failed");
  notice(app, { kind: "failed", headline, text });
}

// What the save found a stopped save or run had left beside the letter and settled (the program's
// sentences, each with its path), under the notice of the save itself.
function stoppedRunNodes(app, n) {
  const items = Array.isArray(n.stoppedRun) ? n.stoppedRun : [];
  if (items.length === 0) return null;
  return h("div", { data: { list: "stoppedRun" } }, h("strong", { text: app.t("exp.stoppedRun") }),
    h("ul", { class: "plain compact" }, items.map((sentence) => h("li", { class: "path", text: app.fromGerman(String(sentence)) }))));
}

// Keeps the reply's settled sentences on the notice the reply gave (or one of their own).
function keepStoppedRun(app, result) {
  const items = result.kind === OK || result.kind === ERROR ? result.value?.stoppedRun : null;
  if (!Array.isArray(items) || items.length === 0) return;
  const shown = app.store.get().driverNotice ?? { kind: "info", name: "stopped-run", text: "" };
  notice(app, { ...shown, stoppedRun: items });
}

export function noticeNodes(app) {
  const t = app.t;
  const n = app.store.get().driverNotice;
  if (!n) return null;
  const close = h("button", {
    class: "btn icon-only", attrs: { type: "button", "aria-label": t("shell.close") }, data: { action: "notice-close" },
    on: { click: () => notice(app, null) },
  }, icon("close"));
  if (n.kind === "failed") {
    return h("div", { class: "banner error", attrs: { role: "alert" }, data: { banner: "failed" } }, icon("warning"),
      h("div", { class: "banner-text" }, h("strong", { text: n.headline }), h("p", { text: n.text }), stoppedRunNodes(app, n)), close);
  }
  if (n.kind === "info") {
    return h("div", { class: "banner", attrs: { role: "status" }, data: { banner: "info", info: n.name ?? "" } },
      h("div", { class: "banner-text" }, h("p", { text: n.text }), stoppedRunNodes(app, n)), close);
  }
  return h("div", { class: "banner update", attrs: { role: "status" }, data: { banner: "saved" } }, icon("check"),
    h("div", { class: "banner-text" }, h("strong", { text: t("drv.saved") }), h("p", { class: "path", data: { field: "saved-path" }, text: n.path }),
      n.manifest ? h("p", { class: "muted path", text: t("drv.manifest", n.manifest) }) : null,
      n.manifestError ? h("p", { class: "path", data: { field: "manifest-error" }, text: app.fromGerman(n.manifestError) }) : null,
      n.ledgerClock ? h("p", { class: "muted", data: { field: "ledger-clock" }, text: t("drv.ledgerClock", app.fromGerman(n.ledgerClock)) }) : null,
      n.revealFolder !== undefined ? revealFailedNodes(app, n.revealFolder) : null, stoppedRunNodes(app, n)),
    h("div", { class: "banner-actions" }, actionButton(app, {
      name: "reveal", label: t("drv.reveal"), needs: "tachoReveal", iconName: "folder", run: () => reveal(app, n),
    })), close);
}

// "Show in folder" that found no program to show it: the saved notice stays and says so, with
// the folder's path to open by hand.
async function reveal(app, shown) {
  const r = await call("tachoReveal", shown.path);
  if (r.kind !== ERROR || app.store.get().driverNotice !== shown) return;
  notice(app, { ...shown, revealFolder: typeof r.value.folder === "string" ? r.value.folder : "", revealError: r.text });
}

function revealFailedNodes(app, folder) {
  const t = app.t;
  const n = app.store.get().driverNotice;
  return h("div", { class: "reveal-failed", attrs: { role: "alert" }, data: { field: "reveal-failed" } },
    h("strong", { text: app.fromGerman(n.revealError || "") }),
    h("p", { text: t("reveal.openYourself") }),
    h("p", { class: "path", data: { field: "reveal-folder" }, text: folder }),
    app.has("tachoCopyText") ? actionButton(app, {
      name: "copy-folder", label: t("reveal.copyPath"), run: () => call("tachoCopyText", folder),
    }) : null);
}

function periodName(vm) {
  return vm.period.kind === "all" ? vm.analysis.period || "" : periodArgument(vm.period);
}

// A proposed file name in the page language: the document's word, the driver, the period.
function fileBase(app, key, vm) {
  return plainFileName(`${app.t(key)} ${vm.analysis.driver ?? ""} ${periodName(vm)}`);
}

function currentModel(app) {
  const analysis = app.store.get().driver?.analysis;
  return analysis ? viewModel(app, analysis) : null;
}

// Prints the shown period through the window's print call: the program captures #printReport
// and answers __onBerichtSaved with {ok, path, auto, manifest} or null.
export function printPeriod(app) {
  const vm = currentModel(app);
  if (!vm || !app.has("tachoPrint") || isBusy(app, "print")) return;
  placePrintReport(app, vm);
  globalThis.__berichtName = fileBase(app, "file.report", vm);
  globalThis.__berichtMonth = periodArgument(vm.period);
  globalThis.__onBerichtSaved = (r) => {
    if (r && typeof r === "object" && r.ok === true) saved(app, String(r.path ?? ""), { manifest: r.manifest || "", manifestError: r.manifestError || "", auto: r.auto === true });
    else if (r && typeof r === "object") failed(app, app.t("drv.printFailed"), { kind: ERROR, text: typeof r.error === "string" ? r.error : "" });
  };
  busy(app, "print", true);
  // Counted as writing from the call to its answer: a close meanwhile asks before the PDF is lost.
  whileWriting(new Promise((done) => globalThis.addEventListener("afterprint", done, { once: true })), () => app.t("close.print"))
    .then(() => busy(app, "print", false));
  globalThis.print();
}

async function confirm(app, name, title, text, yes) {
  const value = await openDialog({
    name, title, content: [h("p", { text })],
    actions: [{ value: "cancel", label: app.t("drv.cancel") }, { value: "yes", label: yes, primary: true }],
  });
  return value === "yes";
}

// A month into the year folder, under the driver's and the month's name; tachoSavePdf replaces
// a file of that name, so the page asks first.
async function saveInYearFolder(app, vm) {
  const t = app.t;
  const folder = await call("tachoYearFolder", vm.period.key.slice(0, 4));
  if (folder.kind !== OK || typeof folder.value !== "string" || folder.value === "")
    return failed(app, t("drv.printFailed"), folder.kind === OK ? { kind: ERROR, text: t("drv.noYearFolder") } : folder);
  const name = `${fileBase(app, "file.report", vm)}.pdf`;
  if (!(await confirm(app, "save-year", t("drv.yearFolder"), t("drv.confirmReplace", name, folder.value), t("drv.save")))) return;
  placePrintReport(app, vm);
  const path = `${folder.value}/${name}`;
  busy(app, "year", true);
  const result = await whileWriting(call("tachoSavePdf", path), () => t("close.print"));
  busy(app, "year", false);
  if (result.kind === OK && result.value === true) saved(app, path);
  else failed(app, t("drv.printFailed"), result.kind === OK ? { kind: ERROR, text: "" } : result);
}

async function exportXlsx(app, vm) {
  const selection = vm.period.kind === "all" ? "*" : periodArgument(vm.period);
  busy(app, "xlsx", true);
  const result = await whileWriting(call("tachoExportXlsx", fileBase(app, "file.data", vm), selection), () => app.t("close.workbook"));
  busy(app, "xlsx", false);
  if (result.kind === NULL) return;
  if (result.kind === OK && result.value?.ok === true) saved(app, String(result.value.path ?? ""));
  else failed(app, app.t("drv.exportFailed"), result);
}

// A cancel (null) shows nothing; every failure shows its reason.
async function exportCsv(app, vm) {
  busy(app, "csv", true);
  const result = await whileWriting(call("tachoExportCsv", periodArgument(vm.period)), () => app.t("close.csv"));
  busy(app, "csv", false);
  if (result.kind === OK && typeof result.value === "string") saved(app, result.value);
  // A set that a stopped export had left in the folder was completed or removed first: said too.
  else if (result.kind === OK && result.value?.ok === true) saved(app, String(result.value.path ?? ""), { stoppedRun: result.value.stoppedRun });
  else if (result.kind === OK) failed(app, app.t("drv.exportFailed"), { kind: ERROR, text: "" });
  else if (result.kind !== NULL) failed(app, app.t("drv.exportFailed"), result);
}

function languageChoices(app, first) {
  const codes = [...new Set([...first.filter(Boolean), ...app.table.order])];
  return codes.map((code) => ({ code, name: languageName(app.table, code) }));
}

function select(name, options, value, onChange) {
  const el = h("select", { data: { field: name }, on: onChange ? { change: (e) => onChange(e.target.value) } : {} },
    options.map(([v, label]) => h("option", { attrs: { value: v }, text: label })));
  el.value = value;
  return el;
}

function field(label, control) {
  return h("label", { class: "field" }, h("span", { text: label }), control);
}

// The letter and form dialogs' data; a failure under the headline of the document asked for.
async function letterInfo(app, headline) {
  const info = await call("tachoLetterInfo");
  if (info.kind === OK && info.value?.ok === true) return info.value;
  failed(app, headline, info.kind === OK ? { kind: ERROR, text: app.t("drv.noLetterInfo") } : info);
  return null;
}

// Why a letter would say nothing new: no violation at all, or all of them instructed in the
// letters the ledger names. False when there is something to write.
function nothingToInstruct(app, v) {
  if (v?.nothingNew !== true && v?.warned !== 0) return false;
  if (v.reason === "instructed") {
    const files = Array.isArray(v.evidence) ? v.evidence.join(", ") : "";
    notice(app, { kind: "info", name: "instructed", text: app.t("drv.letterInstructed", files) });
  } else notice(app, { kind: "info", name: "nothing", text: app.t("drv.letterNothing") });
  return true;
}

function documentReply(app, result, headline) {
  if (result.kind === NULL) return;
  const v = result.value;
  if (result.kind === OK && v?.ok === true && v.warned === 0) return nothingToInstruct(app, v);
  if (result.kind === OK && v?.ok === true && v.gaps === 0) return notice(app, { kind: "info", name: "no-gaps", text: app.t("drv.noGaps") });
  if (result.kind === OK && v?.ok === true) return saved(app, String(v.path ?? ""), { ledgerClock: v.log?.ledgerClock || "" });
  // The letter exists but its instruction is not on record: its own headline, the letter named.
  if (result.kind === ERROR && v?.letterWritten === true) return failed(app, app.t("drv.ledgerFailed"), result);
  failed(app, headline, result.kind === OK ? { kind: ERROR, text: typeof v?.error === "string" ? v.error : "" } : result);
}

export async function writeLetter(app, vm) {
  const t = app.t;
  const info = await letterInfo(app, t("drv.letterFailed"));
  if (!info) return;
  const month = periodArgument(vm.period);
  // A write is offered only when the letter would say something new.
  busy(app, "letter", true);
  const check = await call("tachoBelehrungCheck", month);
  busy(app, "letter", false);
  if (check.kind === OK && nothingToInstruct(app, check.value)) return;
  const choices = languageChoices(app, [info.preselect, info.fromCard, info.company]);
  const warning = h("p", { class: "muted", data: { field: "letter-fallback" } });
  const show = (code) => {
    const missing = Array.isArray(info.standardText?.[code]) ? info.standardText[code] : [];
    warning.textContent = missing.length ? t("drv.letterFallback", missing.join(", ")) : "";
  };
  const lang = select("letter-lang", choices.map((c) => [c.code, c.name]), info.preselect || "de", show);
  show(lang.value);
  const value = await openDialog({
    name: "letter", title: t("drv.letter"),
    content: [h("p", { text: info.name || "" }), field(t("drv.letterLanguage"), lang), warning],
    actions: [{ value: "cancel", label: t("drv.cancel") }, { value: "write", label: t("drv.write"), primary: true }],
  });
  if (value !== "write") return;
  busy(app, "letter", true);
  const result = await whileWriting(call("tachoBelehrung", fileBase(app, "file.letter", vm), month, lang.value), () => app.t("close.letter"));
  busy(app, "letter", false);
  documentReply(app, result, t("drv.letterFailed"));
  keepStoppedRun(app, result);
}

const REASONS = ["krank", "urlaub", "urlaub_ruhe", "ausserhalb", "andere", "bereit"];

export async function writeForm(app, vm) {
  const t = app.t;
  if (vm.period.kind === "range") return;
  const info = await letterInfo(app, t("drv.formFailed"));
  if (!info) return;
  const keep = (kind) => (v) => call("tachoKeepFormChoice", info.card ?? "", kind, v);
  const reason = select("form-reason", REASONS.map((r) => [r, t(`drv.reason_${r}`)]), "urlaub");
  const seconds = Array.isArray(info.formLanguages) ? info.formLanguages : [];
  const second = select("form-second", [["", t("drv.noSecond")], ...seconds.map((c) => [c, languageName(app.table, c)])],
    info.formSecond && info.formSecond !== "none" ? info.formSecond : "", keep("second"));
  const number = h("input", { attrs: { type: "text", maxlength: 40 }, data: { field: "form-number" } });
  const since = h("input", { attrs: { type: "date", value: info.employedSince || "", placeholder: t("shell.datePlaceholder") }, data: { field: "form-since" },
    on: { change: (e) => keep("since")(e.target.value) } });
  const value = await openDialog({
    name: "form", title: t("drv.form"),
    content: [h("p", { text: info.name || "" }), field(t("drv.reason"), reason), field(t("drv.secondLanguage"), second),
      field(t("drv.documentNumber"), number), field(t("drv.employedSince"), since)],
    actions: [{ value: "cancel", label: t("drv.cancel") }, { value: "write", label: t("drv.write"), primary: true }],
  });
  if (value !== "write") return;
  busy(app, "form", true);
  const result = await whileWriting(call("tachoBescheinigung", fileBase(app, "file.form", vm), periodArgument(vm.period), reason.value,
    second.value, number.value, since.value), () => t("close.form"));
  busy(app, "form", false);
  documentReply(app, result, t("drv.formFailed"));
}

export function actionBar(app, vm) {
  const t = app.t;
  const range = vm.period.kind === "range";
  const run = (fn) => () => fn(app, vm);
  return h("div", { class: "actions period-actions" },
    actionButton(app, { name: "print", label: t("drv.print"), needs: "tachoPrint", primary: true, busy: isBusy(app, "print"), run: () => printPeriod(app), iconName: "download" }),
    vm.period.kind === "month" && app.has("tachoYearFolder")
      ? actionButton(app, { name: "year-folder", label: t("drv.yearFolder"), needs: "tachoSavePdf", busy: isBusy(app, "year"), run: run(saveInYearFolder) }) : null,
    actionButton(app, { name: "xlsx", label: t("drv.xlsx"), needs: "tachoExportXlsx", busy: isBusy(app, "xlsx"), run: run(exportXlsx) }),
    actionButton(app, { name: "csv", label: t("drv.csv"), needs: "tachoExportCsv", busy: isBusy(app, "csv"), run: run(exportCsv) }),
    actionButton(app, { name: "letter", label: t("drv.letter"), needs: "tachoBelehrung", busy: isBusy(app, "letter"), disabled: range, run: run(writeLetter) }),
    actionButton(app, { name: "form", label: t("drv.form"), needs: "tachoBescheinigung", busy: isBusy(app, "form"), disabled: range, run: run(writeForm) }),
    actionButton(app, { name: "finder", label: t("drv.finder"), needs: "tachoOpenFinderFor", run: () => call("tachoOpenFinderFor", { name: vm.analysis.driver ?? "" }) }),
    range ? h("span", { class: "muted hint", text: t("drv.rangeNoLetters") }) : null);
}
