// The start step of every window: the language picker on the first start, then the window's
// own app. Reads what the program filled in (window.__start) and calls the program's
// functions only where the window offers them.
import { chooseLanguage, textFor } from "#langChoice";
import { call, OK } from "#call";
import { ensureTexts } from "#i18n";

performance.mark("page:start");
const start = window.__start;
const table = start.i18n;
let lang = chooseLanguage(start.lang, table.order);

// The address of the privacy statement that the statistics question links to.
const PRIVACY_ADDRESS = "https://quorvelin.invalid/datenschutz";
let statsAnswered = false;
// The settings as this step read them, handed to the window's app while the step changed none.
let readSettings = null;

const $ = (id) => document.getElementById(id);
const t = (key) => textFor(table, lang, key);

function applyLanguage() {
  document.documentElement.lang = lang;
  for (const el of document.querySelectorAll("[data-t]")) el.textContent = t(el.dataset.t);
  const link = $("langLink");
  link.textContent = table.langs[lang]?.name ?? lang;
  link.title = t("changeLanguage");
}

function showPicker() {
  const list = $("langList");
  list.replaceChildren();
  for (const code of table.order) {
    const button = document.createElement("button");
    button.type = "button";
    button.className = "lang";
    button.lang = code;
    button.textContent = table.langs[code].name;
    button.setAttribute("aria-pressed", code === lang ? "true" : "false");
    button.addEventListener("click", async () => {
      lang = code;
      readSettings = null;
      call("tachoSetUiLang", code);
      call("tachoSetLangChosen");
      // The page carries the other languages' names only.
      await ensureTexts(table, code);
      next();
    });
    list.append(button);
  }
  $("app").hidden = true;
  $("stats").hidden = true;
  $("langLink").hidden = true;
  $("picker").hidden = false;
  document.documentElement.dataset.ready = "picker";
  list.querySelector('[aria-pressed="true"]')?.focus();
}

function showStats() {
  applyLanguage();
  $("picker").hidden = true;
  $("app").hidden = true;
  $("langLink").hidden = false;
  $("statsAsk").hidden = false;
  $("statsInfo").hidden = true;
  $("stats").hidden = false;
  document.documentElement.dataset.ready = "stats";
}

function answerStats(answer) {
  $("statsYes").disabled = true;
  $("statsNo").disabled = true;
  statsAnswered = true;
  call("tachoSetUsageStats", answer);
  showApp();
}

function showStatsInfo(show) {
  $("statsAsk").hidden = show;
  $("statsInfo").hidden = !show;
}

// The step after the language: the statistics question while it is open, else the app.
function next() {
  if (start.askStats && !statsAnswered) showStats();
  else showApp();
}

let booted = false;

function showApp() {
  applyLanguage();
  $("stats").hidden = true;
  $("picker").hidden = true;
  $("langLink").hidden = false;
  $("app").hidden = false;
  document.documentElement.dataset.ready = "app";
  if (booted) return;
  booted = true;
  performance.mark("page:app");
  ensureTexts(table, lang).then(() => import("#boot")).then((m) => m.boot({ table, lang, settings: readSettings }));
}

// A reload serves the page as the program filled it at start, so what was chosen since then is
// asked again where the window can tell.
async function refreshStart() {
  const settings = await call("tachoGetSettings");
  readSettings = settings;
  if (settings.kind === OK && typeof settings.value === "object") {
    start.chosen = settings.value.langChosen === true;
    if (start.chosen && settings.value.uiLang) {
      lang = chooseLanguage(settings.value.uiLang, table.order);
      await ensureTexts(table, lang);
    }
    if (settings.value.theme) document.documentElement.dataset.theme = settings.value.theme;
  }
  if (start.askStats) {
    const usage = await call("tachoUsage");
    if (usage.kind === OK && typeof usage.value === "object")
      start.askStats = usage.value.consent === "unasked" && usage.value.available !== false;
  }
}

$("langLink").addEventListener("click", (e) => {
  e.preventDefault();
  showPicker();
});

$("statsYes").addEventListener("click", () => answerStats("yes"));
$("statsNo").addEventListener("click", () => answerStats("no"));
$("statsWhat").addEventListener("click", (e) => {
  e.preventDefault();
  showStatsInfo(true);
});
$("statsBack").addEventListener("click", () => showStatsInfo(false));
$("statsPrivacy").addEventListener("click", (e) => {
  e.preventDefault();
  call("tachoOpenDownload", PRIVACY_ADDRESS);
});
document.addEventListener("keydown", (e) => {
  if (e.key === "Escape" && !$("statsInfo").hidden) showStatsInfo(false);
});

await refreshStart();
applyLanguage();
if (start.chosen) next();
else showPicker();
