// The finder window's page: who drove a vehicle at a given time. The header counts what the
// shown index holds and follows the scans; the form asks the index; the result lists the
// matching trips with a signature badge per file and shows the vehicle unit's day. Everything
// goes through window.DeruzOvodud; the program calls the page's __finder* functions and, by
// bare name, applyStats and loadOptions.
import { createStore } from "#store";
import { createTexts, chooseLanguage, ensureTexts, keepDateMessagesInPageLanguage } from "#i18n";
import { callIn, call, available, singleFlight, OK, REJECTED, ERROR, UNAVAILABLE, DIALOG_FAILED } from "#call";
import { h, mount, setValue } from "#dom";
import { icon } from "#svg";
import { dateTime } from "#format";
import { guardClose, confirmQuit, whileWriting } from "#closeGuard";
import {
  queryFromForm, hasSubject, titleFor, roleOf, dayText, stamp, touchesSwitch, filesInOrder, createBadgeQueue, badgeKind, baseName,
  plainLanguageCode,
} from "#finderModel";
import { lanesChart, legend, fileStrip, speedChart, dayLists } from "#finderDay";

// The state of a query whose answer has not come yet.
const RUNNING = "running";

const api = () => window.DeruzOvodud ?? {};
const ask = (name, ...args) => callIn(api(), name, args);

// A reload serves the document as the program filled it at start, so the language a pick in
// this window made is gone; the program then names the setting's language.
async function pageLanguageOnLoad(lang, order) {
  const nav = performance.getEntriesByType("navigation")[0];
  if (nav?.type !== "reload") return lang;
  const answer = await call("deruzOvodudLang");
  if (answer.kind === OK && plainLanguageCode(answer.value)) return chooseLanguage(answer.value, order);
  return chooseLanguage(window.__start?.lang, order);
}

export async function startFinder({ table, lang }) {
  performance.mark("finder:boot");
  const code = await pageLanguageOnLoad(lang, table.order);
  await ensureTexts(table, code);
  const texts = createTexts(table, code);
  document.documentElement.lang = code;
  const numbers = new Intl.NumberFormat(code);
  const store = createStore({
    stats: null, clock: null, scanning: false, walk: null, percent: null, scanResult: null, notice: null,
    result: null, speed: null, busy: {}, offered: null,
  });
  const app = {
    t: texts.t, tp: texts.tp, fromGerman: texts.fromGerman, number: (n) => numbers.format(n), store,
  };
  const t = app.t;
  keepDateMessagesInPageLanguage(document, t, () => code);
  let querySerial = 0;
  const badgeNodes = new Map();
  // The verdicts of the shown result by file: a table drawn again (the speed curve arriving after
  // the badges) shows them at once instead of waiting for checks that already ran.
  const verdicts = new Map();
  let badgesDrawn = 0;
  const queue = createBadgeQueue(async (file) => {
    const r = await ask("verify", file);
    return r.kind === OK ? r.value : r.kind === ERROR ? r.value : null;
  }, (file, answer) => drawBadge(file, answer));

  // ---- the frame, built once ----
  const statsPlace = h("div", { class: "stats", data: { region: "stats" } });
  const scanPlace = h("div", { class: "scanline", attrs: { role: "status", "aria-live": "polite" }, data: { region: "scan" } });
  const notices = h("div", { class: "notices", data: { region: "notices" } });
  const resultPlace = h("section", { class: "result", attrs: { "aria-label": t("finder.title") },
    data: { view: "result", state: "idle" } });
  const fields = {};
  const field = (name, label, attrs) => {
    const input = h("input", { attrs: { id: `f-${name}`, name, autocomplete: "off", ...attrs }, data: { field: name } });
    fields[name] = input;
    return h("label", { class: `ff ff-${name}`, attrs: { for: `f-${name}` } }, h("span", { text: label }), input);
  };
  const lists = {
    plates: h("datalist", { attrs: { id: "l-plates" } }), names: h("datalist", { attrs: { id: "l-names" } }),
    vins: h("datalist", { attrs: { id: "l-vins" } }),
  };
  const searchButton = h("button", { class: "btn primary", attrs: { type: "submit" }, data: { action: "search" } },
    h("span", { text: t("finder.form.search") }));
  const clearButton = h("button", { class: "btn", attrs: { type: "button" }, data: { action: "clear" },
    on: { click: () => clearForm() } }, h("span", { text: t("finder.form.clear") }));
  const form = h("form", { class: "card qform", attrs: { role: "search", "aria-label": t("finder.form.search") },
    on: { submit: (e) => { e.preventDefault(); searchFromForm(); }, keydown: (e) => {
      if (e.key === "Escape") { e.preventDefault(); clearForm(); }
    } } },
  field("plate", t("finder.form.plate"), { type: "text", list: "l-plates", spellcheck: "false" }),
  field("name", t("finder.form.name"), { type: "text", list: "l-names", spellcheck: "false" }),
  field("vin", t("finder.form.vin"), { type: "text", list: "l-vins", spellcheck: "false", maxlength: 17 }),
  field("date", t("finder.form.date"), { type: "date", placeholder: t("shell.datePlaceholder") }),
  field("hStart", t("finder.form.hourFrom"), { type: "number", min: 0, max: 23, step: 1, inputmode: "numeric", placeholder: "0" }),
  field("hEnd", t("finder.form.hourTo"), { type: "number", min: 1, max: 24, step: 1, inputmode: "numeric", placeholder: "24" }),
  h("div", { class: "form-actions" }, searchButton, clearButton),
  Object.values(lists));

  const scanJob = singleFlight(api());
  const rescanJob = singleFlight(api());
  const reportJob = singleFlight(api());
  const headerButtons = h("div", { class: "head-actions" });
  const header = h("header", { class: "bar" },
    h("span", { class: "brand", text: "QUORVELIN DDD" }),
    h("h1", { class: "page-title", text: t("finder.title") }),
    h("span", { class: "spacer" }), headerButtons);
  const toasts = h("div", { class: "toasts", attrs: { "aria-live": "polite" }, data: { region: "toasts" } });
  const root = h("div", { class: "finder", data: { view: "finder", state: "booting", scan: "idle" } },
    header, h("main", { class: "fmain" }, statsPlace, scanPlace, notices, form, resultPlace), toasts);

  // ---- drawing ----
  function drawHeaderButtons() {
    const busy = store.get().busy;
    const button = (name, label, iconName, run, primary = false) => h("button", {
      class: `btn${primary ? " primary" : ""}${busy[name] ? " busy" : ""}`,
      attrs: { type: "button", disabled: busy[name] === true, "aria-busy": busy[name] ? "true" : false },
      data: { action: name }, on: { click: run },
    }, iconName ? icon(iconName) : null, h("span", { text: label }));
    const theme = document.documentElement.dataset.theme === "dark" ? "light" : "dark";
    mount(headerButtons, [
      button("scan", t("onb.addFolder"), "folder", () => scanFolder()),
      button("rescan", t("finder.scan.rescan"), null, () => rescan()),
      available("tachoSetTheme") ? h("button", {
        class: "btn icon-only", attrs: { type: "button", "aria-label": t(theme === "dark" ? "settings.themeDark" : "settings.themeLight"), title: t(theme === "dark" ? "settings.themeDark" : "settings.themeLight") },
        data: { action: "theme" }, on: { click: () => setTheme(theme) },
      }, h("span", { class: "theme-dot", attrs: { "aria-hidden": "true" } })) : null,
    ]);
  }

  function timeOfClock(sec) {
    if (!(sec > 0)) return "—";
    return dateTime(code, store.get().clock, sec * 1000);
  }

  function drawStats() {
    const { stats } = store.get();
    statsPlace.hidden = !stats;
    if (!stats) return;
    const item = (label, value, name) => h("div", { class: "stat", data: { stat: name } },
      h("span", { class: "stat-value", text: value }), h("span", { class: "stat-label", text: label }));
    mount(statsPlace, [
      item(t("finder.stats.files"), app.number(stats.files), "files"),
      item(t("finder.stats.sessions"), app.number(stats.sessions), "sessions"),
      item(t("finder.stats.drivers"), app.number(stats.drivers), "drivers"),
      item(t("finder.stats.vehicles"), app.number(stats.vehicles), "vehicles"),
      item(t("finder.stats.period"), stats.earliest > 0 ? `${timeOfClock(stats.earliest)} – ${timeOfClock(stats.latest)}` : "—", "period"),
    ]);
  }

  function drawScan() {
    const { scanning, walk, percent, scanResult } = store.get();
    root.dataset.scan = scanning ? "scanning" : "idle";
    const parts = [];
    if (scanning) {
      parts.push(h("span", { class: "spinner", attrs: { "aria-hidden": "true" } }));
      parts.push(h("span", { text: t("finder.scan.running") }));
      if (walk) parts.push(h("span", { class: "walk", data: { walk: "" },
        text: t("finder.scan.walk", app.number(walk.folders ?? 0), app.number(walk.files ?? 0), app.number(walk.tacho ?? 0)) }));
      if (percent !== null) parts.push(h("span", { class: "pct", data: { percent: String(percent) }, text: t("finder.scan.reading", percent) }));
    }
    scanPlace.hidden = parts.length === 0;
    mount(scanPlace, parts);
    const notes = [];
    if (scanResult && (scanResult.foldersUnreadable > 0 || scanResult.rootsUnreadable > 0 || scanResult.incomplete)) {
      const text = scanResult.incomplete ? t("finder.scan.incomplete")
        : t("finder.scan.unreadable", app.number((scanResult.foldersUnreadable ?? 0) + (scanResult.rootsUnreadable ?? 0)));
      // A file or folder passed over for its name is named with what to do.
      const named = (list, key) => (Array.isArray(list) ? list.filter((n) => typeof n === "string") : []).map((n) => t(key) + n);
      const names = [...named(scanResult.foldersNotText, "file.causeFolderNameNotText"), ...named(scanResult.namesNotText, "file.causeNameNotText")];
      notes.push(banner("scan-result", text, "warn",
        names.length ? h("ul", { class: "path", data: { field: "names-not-text" } }, names.map((n) => h("li", { text: n }))) : null));
    }
    const { notice } = store.get();
    if (notice) notes.push(banner(notice.name, notice.text, notice.kind));
    mount(notices, notes);
  }

  function banner(name, text, kind, after = null) {
    return h("div", { class: `banner ${kind}`, attrs: { role: kind === "error" ? "alert" : "status" }, data: { notice: name } },
      kind === "info" ? icon("check") : icon("warning"), after ? h("div", { class: "banner-text" }, h("span", { text }), after) : h("span", { class: "banner-text", text }),
      h("button", { class: "toast-close", attrs: { type: "button", "aria-label": t("shell.close") },
        on: { click: () => store.set(name === "scan-result" ? { scanResult: null } : { notice: null }) } }, icon("close")));
  }

  function say(name, text, kind = "info") {
    store.set({ notice: { name, text, kind, at: Date.now() } });
  }
  globalThis.addEventListener(DIALOG_FAILED, (e) => say("dialog-failed", app.fromGerman(e.detail), "error"));

  // "Show in folder" that found no program to show it says so, with the folder to open by hand.
  async function reveal(file) {
    const r = await ask("reveal", file);
    if (r.kind !== ERROR) return;
    const folder = typeof r.value.folder === "string" ? r.value.folder : "";
    say("reveal-failed", `${app.fromGerman(r.text)}. ${t("reveal.openYourself")} ${folder}`, "error");
  }

  function drawResult() {
    performance.mark("finder:render");
    const state = store.get();
    const { result, stats, scanning } = state;
    badgeNodes.clear();
    badgesDrawn = 0;
    waitingBadges = [];
    let view = "idle";
    let nodes = [];
    // An index without a single file answers every search with nothing: the window says what
    // it needs instead of "no match".
    const emptyIndex = stats && stats.files === 0 && !scanning;
    const nothingFound = result && result.kind === OK && result.value && typeof result.value === "object"
      && result.value.count === 0 && !result.value.vehicleOnly;
    if (emptyIndex && (!result || nothingFound)) {
      view = state.offered?.searched === 0 ? "needFolder" : "empty";
      nodes = [emptyState(view)];
    } else if (!result) {
      nodes = [h("p", { class: "muted hint", text: t("finder.result.hint") })];
    } else if (result.kind === RUNNING) {
      view = "running";
      nodes = [h("p", { class: "muted hint", attrs: { role: "status" }, text: t("state.loading") })];
    } else if (result.kind !== OK || typeof result.value !== "object") {
      view = "error";
      nodes = [banner("query-error", result.kind === REJECTED ? t("state.rejected") : t("onb.searchFailed"), "error")];
    } else {
      const reply = result.value;
      view = reply.count > 0 || reply.vehicleOnly ? "results" : "nomatch";
      nodes = resultNodes(reply, result.query);
    }
    resultPlace.dataset.state = view;
    root.dataset.state = view === "empty" || view === "needFolder" ? "empty" : "ready";
    mount(resultPlace, nodes);
    if (result) performance.measure("finder:render:result", "finder:render");
  }

  // No folder searched yet: a folder is needed, and those the first-run step chose are offered.
  // Folders searched without a download: the same offer, under "nothing found yet".
  function emptyState(view) {
    const folders = Array.isArray(store.get().offered?.folders) ? store.get().offered.folders : [];
    const busy = store.get().busy;
    const needFolder = view === "needFolder";
    const text = !needFolder ? "finder.empty.text" : folders.length > 0 ? "finder.needFolder.text" : "finder.needFolder.textNone";
    const offer = (folder) => h("li", { class: "offered-folder" }, icon("folder"),
      h("span", { class: "mono path", text: folder }),
      h("button", { class: `btn small${busy.scan ? " busy" : ""}`, attrs: { type: "button", disabled: busy.scan === true },
        data: { action: "scan-offered", folder }, on: { click: () => scanOffered(folder) } },
      h("span", { text: t("finder.needFolder.search") })));
    return h("div", { class: "state empty", data: { empty: view } },
      h("p", { class: "state-title", text: t(needFolder ? "finder.needFolder.title" : "finder.empty.title") }),
      h("p", { class: "muted", text: t(text) }),
      folders.length > 0 ? h("ul", { class: "offered", data: { list: "offered" } }, folders.map(offer)) : null,
      h("button", { class: "btn primary", attrs: { type: "button" }, data: { action: "scan-empty" },
        on: { click: () => scanFolder() } }, icon("folder"), h("span", { text: t("onb.addFolder") })));
  }

  function resultNodes(reply, query) {
    const out = [];
    const countLine = h("div", { class: "countline" },
      h("strong", { data: { count: String(reply.count) }, text: app.tp("finder.result.count", reply.count) }),
      reply.shown < reply.count ? h("span", { class: "muted", data: { cut: "" }, text: t("finder.result.cut", app.number(reply.shown), app.number(reply.count)) }) : null,
      h("span", { class: "spacer" }),
      h("button", { class: `btn${store.get().busy.report ? " busy" : ""}`, attrs: { type: "button", disabled: store.get().busy.report === true },
        data: { action: "report" }, on: { click: () => saveReport() } }, icon("download"), h("span", { text: t("finder.report") })));
    out.push(countLine);
    if (reply.scanning === true) out.push(h("p", { class: "muted", data: { note: "scanning" }, text: t("finder.result.scanning") }));
    if (reply.vehicleOnly) {
      out.push(h("div", { class: "banner note", data: { note: reply.cardSeen ? "cardSeen" : "noCard" } }, icon("vehicle"),
        h("span", { class: "banner-text", text: t(reply.cardSeen ? "finder.note.cardSeen" : "finder.note.noCard") })));
      if (reply.vehicle) out.push(h("p", { class: "vehicle-line" }, h("span", { class: "muted", text: t("finder.col.vehicle") }), " ",
        h("strong", { text: [reply.vehicle.plate, reply.vehicle.vin].filter(Boolean).join(" · ") })));
    }
    if (reply.count === 0 && !reply.vehicleOnly) {
      out.push(h("div", { class: "state empty small" }, h("p", { class: "state-title", text: t("finder.result.none") }),
        h("p", { class: "muted", text: t("finder.result.noneText") })));
    }
    if (reply.matches?.length) out.push(matchTable(reply));
    if (reply.vuDetail) out.push(daySection(reply, query));
    return out;
  }

  function matchTable(reply) {
    const zone = reply.zone;
    const head = ["finder.col.driver", "finder.col.role", "finder.col.vehicle", "finder.col.begin", "finder.col.end",
      "finder.col.km", "finder.col.card", "finder.col.source", "finder.col.file"].map((k) => h("th", { attrs: { scope: "col" }, text: t(k) }));
    // One button made and copied per row; the table answers the clicks (500 rows stay quick).
    const revealLabel = t("finder.reveal");
    const revealTemplate = h("button", { class: "btn small", attrs: { type: "button", "aria-label": revealLabel },
      data: { action: "reveal" } }, icon("folder"), h("span", { class: "reveal-text", text: revealLabel }));
    const revealButton = (file) => {
      const button = revealTemplate.cloneNode(true);
      button.title = `${revealLabel}: ${file}`;
      return button;
    };
    // Rows are made with plain DOM calls: 500 of them must draw within a frame or three.
    const cell = (tr, text, cls) => {
      const td = document.createElement("td");
      if (cls) td.className = cls;
      td.textContent = text;
      tr.append(td);
      return td;
    };
    const roles = { driver: t("finder.role.driver"), coDriver: t("finder.role.coDriver"), cardDriver: t("finder.role.cardDriver") };
    const sources = { C: t("finder.source.card"), V: t("finder.source.vu") };
    const pendingText = t("finder.badge.pending");
    const open = t("finder.open");
    const tbody = document.createElement("tbody");
    reply.matches.forEach((m, i) => {
      const near = m.end > 0 && touchesSwitch(zone, m.start, m.end);
      const tr = document.createElement("tr");
      if (m.timeExact) tr.className = "hit";
      tr.dataset.row = String(i);
      tr.dataset.hit = m.timeExact ? "true" : "false";
      tr.dataset.file = m.file;
      cell(tr, m.driver || "—", "who");
      cell(tr, roles[roleOf(m)]);
      cell(tr, m.plate || m.vin || "—", "mono");
      cell(tr, stamp(zone, m.start, near), "nowrap");
      cell(tr, m.end > 0 ? stamp(zone, m.end, near) : open, "nowrap");
      cell(tr, m.km > 0 ? app.number(m.km) : "—", "num");
      cell(tr, m.card || "—", "mono");
      cell(tr, sources[m.source === "C" ? "C" : "V"]);
      const badge = document.createElement("span");
      const known = verdicts.get(m.file);
      if (known) badgesDrawn++;
      badge.className = `badge ${known ?? "pending"}`;
      badge.dataset.badge = known ?? "pending";
      badge.textContent = known ? t(`finder.badge.${known}`) : "…";
      badge.title = known ? t(`finder.badge.${known}`) : pendingText;
      const list = badgeNodes.get(m.file) ?? [];
      list.push(badge);
      badgeNodes.set(m.file, list);
      const box = document.createElement("div");
      box.className = "filecell";
      box.append(badge, revealButton(m.file));
      cell(tr, "").append(box);
      tbody.append(tr);
    });
    const onClick = (e) => {
      const button = e.target.closest("[data-action=reveal]");
      if (button) reveal(button.closest("tr").dataset.file);
    };
    return h("div", { class: "table-wrap" }, h("table", { class: "matches grid-table", data: { table: "matches" }, on: { click: onClick } },
      h("thead", {}, h("tr", {}, head)), tbody));
  }

  function daySection(reply, query) {
    const v = reply.vuDetail;
    const state = store.get();
    const head = [];
    head.push(t("finder.day.title"));
    if (reply.window) head.push(dayText(reply.zone, reply.window.dayStart));
    else if (v.date !== undefined) head.push(dayText({ standardHours: 0, summerTime: false }, v.date));
    const nodes = [h("h2", { text: head.join(" · ") }),
      h("p", { class: "muted small" }, t("finder.col.file"), " ", h("span", { class: "mono", attrs: { title: v.file }, text: baseName(v.file) }),
        v.odometer != null ? ` · ${t("finder.day.odometer", app.number(v.odometer))}` : "")];
    if (reply.activity && reply.window) {
      nodes.push(legend(app), lanesChart(app, reply), fileStrip(app, reply));
      const speed = state.speed;
      if (v.speedAvailable && speed && speed.serial === state.result.serial) {
        nodes.push(h("h3", { text: t("finder.day.speed") }), speedChart(app, reply, speed.minutes));
      }
    } else if (query.y !== undefined) {
      nodes.push(h("p", { class: "muted", text: t("finder.day.noActivity") }));
    }
    nodes.push(dayLists(app, reply));
    return h("div", { class: "card day", data: { day: reply.activity ? "activity" : "plain" } }, nodes);
  }

  // Badges are put in once per frame: a long list then lays out once per frame, not once per
  // answer.
  let waitingBadges = [];
  function drawBadge(file, answer) {
    verdicts.set(file, badgeKind(answer));
    waitingBadges.push([file, badgeKind(answer)]);
    if (waitingBadges.length === 1) requestAnimationFrame(putBadges);
  }

  function putBadges() {
    const batch = waitingBadges;
    waitingBadges = [];
    for (const [file, kind] of batch) {
      for (const node of badgeNodes.get(file) ?? []) {
        node.className = `badge ${kind}`;
        node.dataset.badge = kind;
        node.textContent = t(`finder.badge.${kind}`);
        node.title = t(`finder.badge.${kind}`);
        badgesDrawn++;
      }
    }
    resultPlace.dataset.badges = String(badgesDrawn);
  }

  // ---- the program's calls ----
  function applyStats(stats) {
    if (stats && typeof stats === "object" && Number.isFinite(stats.files)) store.set({ stats });
  }

  async function loadOptions() {
    const r = await ask("options");
    if (r.kind !== OK || !r.value || typeof r.value !== "object") return;
    const opt = (value, label) => h("option", { attrs: { value, label } });
    const vehicles = r.value.vehicles ?? [];
    mount(lists.plates, vehicles.filter((v) => v.plate).map((v) => opt(v.plate, v.vin)));
    mount(lists.vins, vehicles.filter((v) => v.vin).map((v) => opt(v.vin, v.plate)));
    mount(lists.names, (r.value.drivers ?? []).filter((d) => d.name).map((d) => opt(d.name, d.card)));
  }

  async function refreshStats() {
    const r = await ask("stats");
    if (r.kind === OK) applyStats(r.value);
  }

  function formValues() {
    return Object.fromEntries(Object.entries(fields).map(([k, el]) => [k, el.value]));
  }

  function fillForm(values) {
    for (const [k, el] of Object.entries(fields)) setValue(el, values[k] ?? "");
  }

  function clearForm() {
    fillForm({});
    fields.plate.focus();
  }

  async function searchFromForm() {
    const q = queryFromForm(formValues());
    if (!hasSubject(q)) {
      say("empty-query", t("finder.form.nothing"), "warn");
      fields.plate.focus();
      return -1;
    }
    store.set({ notice: null });
    return search(q, true);
  }

  // Runs a query; a reply to an older query than the last one asked is dropped. The number of
  // rows shown, or -1 when the reply was dropped or failed.
  async function search(q, fresh) {
    const serial = ++querySerial;
    queue.reset();
    verdicts.clear();
    await ask("verifyReset");
    // The answer may take a while (the vehicle's downloads are read): the query shows as running.
    store.set({ result: { kind: RUNNING, query: q, serial }, speed: null });
    const r = await ask("query", q);
    if (serial !== querySerial) return -1;
    store.set({ result: { ...r, query: q, serial }, speed: null });
    if (fresh) ask("title", titleFor(q));
    if (r.kind !== OK || !r.value || typeof r.value !== "object") return -1;
    const reply = r.value;
    if (reply.vuDetail?.speedAvailable && reply.activity && reply.window) {
      ask("speed", q).then((s) => {
        if (serial !== querySerial) return;
        const minutes = s.kind === OK && Array.isArray(s.value?.minutes) ? s.value.minutes : [];
        store.set({ speed: { serial, minutes } });
      });
    }
    queue.run(filesInOrder(reply.matches));
    return Array.isArray(reply.matches) ? reply.matches.length : 0;
  }

  function scanAnswer(r) {
    if (r.kind === OK && r.value && typeof r.value === "object") {
      const v = r.value;
      if (v.tooLarge) return say("tooLarge", t("finder.scan.tooLarge"), "warn");
      if (v.covered) return say(v.wholeDisk ? "wholeDisk" : "covered", t(v.wholeDisk ? "finder.scan.wholeDisk" : "finder.scan.covered"));
      if (v.queued) return say("queued", t("finder.scan.queued"));
      if (v.nothing) return say("nothing", t("finder.scan.nothing"), "warn");
      if (v.cancelled) return undefined;
      if (Number.isFinite(v.files)) {
        applyStats(v);
        return say("scanned", t("finder.scan.done"));
      }
      return undefined;
    }
    if (r.kind === REJECTED || r.kind === ERROR) {
      const text = typeof r.value === "string" ? app.fromGerman(r.value)
        : r.text ? app.fromGerman(r.text) : t("finder.scan.failed");
      return say("scan-failed", text, "error");
    }
    return undefined;
  }

  async function runJob(name, job, method, ...args) {
    store.set({ busy: { ...store.get().busy, [name]: true } });
    try {
      return await job(method, ...args);
    } finally {
      store.set({ busy: { ...store.get().busy, [name]: false } });
    }
  }

  async function scanFolder() {
    if (scanJob.running()) return;
    afterScan(await runJob("scan", scanJob, "scan"));
  }

  async function scanOffered(folder) {
    if (scanJob.running()) return;
    afterScan(await runJob("scan", scanJob, "scanFolder", folder));
  }

  // A search shown before the folder was searched is asked again over the new index.
  function afterScan(r) {
    scanAnswer(r);
    const query = store.get().result?.query;
    if (r.kind === OK && Number.isFinite(r.value?.files) && query) search(query, false);
  }

  async function loadOffered() {
    const r = await ask("offered");
    if (r.kind === OK && r.value && typeof r.value === "object") store.set({ offered: r.value });
  }

  async function rescan() {
    if (rescanJob.running()) return;
    scanAnswer(await runJob("rescan", rescanJob, "rescan"));
  }

  async function saveReport() {
    const result = store.get().result;
    if (!result || reportJob.running()) return;
    // Held against the window's close from the save dialog on, as the main window's prints are.
    const r = await whileWriting(runJob("report", reportJob, "report", result.query), () => t("close.print"));
    if (r.kind === OK && r.value === true) say("report-saved", t("finder.reportSaved"));
    else if (r.kind === OK && r.value === false) store.set({ notice: null });
  }

  async function setTheme(theme) {
    const r = await call("tachoSetTheme", theme);
    if (r.kind !== UNAVAILABLE) document.documentElement.dataset.theme = theme;
    drawHeaderButtons();
  }

  window.applyStats = applyStats;
  window.loadOptions = loadOptions;
  window.__finderWalkProgress = (p) => {
    if (p && typeof p === "object") store.set({ scanning: true, walk: p });
  };
  window.__finderProgress = (done, all) => {
    const percent = !(all > 0) ? 100 : Math.min(100, Math.floor((done * 100) / all));
    store.set({ percent });
  };
  window.__finderScanResult = (r) => {
    store.set({ scanResult: r && typeof r === "object" ? r : null });
  };
  window.__finderScanEnded = () => {
    store.set({ scanning: false, walk: null, percent: null });
    refreshStats();
    loadOffered();
  };
  window.__finderIndexChanged = () => {
    const result = store.get().result;
    if (result?.query) search(result.query, false);
  };

  let pending = false;
  const drawn = {
    stats: null, clock: null, result: null, speed: null, lang: null, busy: null, scan: null, offered: null, emptyNow: false,
  };
  store.on((state) => {
    if (pending) return;
    pending = true;
    queueMicrotask(() => {
      pending = false;
      const s = store.get();
      if (s.stats !== drawn.stats || s.clock !== drawn.clock) drawStats();
      const scanKey = [s.scanning, s.walk, s.percent, s.scanResult, s.notice];
      if (drawn.scan === null || scanKey.some((v, i) => v !== drawn.scan[i])) drawScan();
      if (s.busy !== drawn.busy) drawHeaderButtons();
      // An empty index draws its own view over a result that found nothing.
      const emptyNow = Boolean(s.stats && s.stats.files === 0 && !s.scanning);
      const resultChanged = s.result !== drawn.result || s.speed !== drawn.speed || s.busy.report !== drawn.busy?.report
        || (!s.result && (s.stats !== drawn.stats || s.scanning !== drawn.scanning))
        || emptyNow !== drawn.emptyNow || (emptyNow && (s.offered !== drawn.offered || s.busy.scan !== drawn.busy?.scan));
      Object.assign(drawn, {
        stats: s.stats, clock: s.clock, result: s.result, speed: s.speed, busy: s.busy, scan: scanKey, scanning: s.scanning,
        offered: s.offered, emptyNow,
      });
      if (resultChanged) drawResult();
    });
    return state;
  });

  // A close of the window while the report is written asks first, naming it; "quit" ends the
  // window, "continue" (the default) lets the report finish.
  guardClose();
  globalThis.__onCloseHeld = async () => {
    if (await confirmQuit(t, t("close.windowTitle", t("finder.title")))) call("tf_close");
  };

  // No drag and drop: a dropped file would replace the page.
  for (const type of ["dragover", "drop"]) document.addEventListener(type, (e) => e.preventDefault());

  document.getElementById("app").hidden = true;
  document.querySelector("header.top").hidden = true;
  const place = document.getElementById("dash");
  place.replaceChildren(root);
  place.hidden = false;
  drawStats();
  drawScan();
  drawHeaderButtons();
  drawResult();

  if (available("tachoGetTheme")) {
    const theme = await call("tachoGetTheme");
    if (theme.kind === OK && (theme.value === "dark" || theme.value === "light")) document.documentElement.dataset.theme = theme.value;
  }
  const clock = await ask("clock");
  if (clock.kind === OK && clock.value && typeof clock.value === "object") store.set({ clock: clock.value });
  const scanning = await ask("startScanning");
  if (scanning.kind === OK && scanning.value === true) store.set({ scanning: true });
  await ask("progress");
  document.documentElement.dataset.ready = "finder";
  performance.measure("finder:boot", "finder:boot");
  fields.plate.focus();

  // The first index: statistics, choice lists, then the hand-over's search.
  ask("scanned").then(async (r) => {
    performance.mark("finder:scanned");
    await loadOffered();
    if (r.kind === OK) applyStats(r.value);
    await new Promise((resolve) => requestAnimationFrame(() => resolve()));
    performance.measure("finder:stats", "finder:scanned");
    await loadOptions();
    const preset = await ask("preset");
    if (preset.kind !== OK || !preset.value || typeof preset.value !== "object") return;
    const p = preset.value;
    fillForm({ plate: p.plate ?? "", name: p.name ?? "", vin: p.vin ?? "" });
    const q = queryFromForm(formValues());
    const rows = hasSubject(q) ? await search(q, true) : -1;
    ask("presetDone", rows);
  });
  return app;
}
