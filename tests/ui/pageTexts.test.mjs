import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync, readdirSync } from "node:fs";
import { createTexts, pageLanguage, restTexts } from "../../ui/common/i18n.js";
import { retentionPeriod } from "../../ui/dashboard/fleetModel.js";

const ui = new URL("../../ui/", import.meta.url);
const read = (path) => readFileSync(new URL(path, ui), "utf8");
const start = JSON.parse(read("i18n/start.json"));
const viewTables = Object.fromEntries(readdirSync(new URL("i18n/", ui))
  .filter((f) => f.endsWith(".json") && f !== "start.json")
  .map((f) => [f.slice(0, -5), JSON.parse(read(`i18n/${f}`))]));

// The table as the build assembles it: the start texts and the view texts per language.
const table = { order: start.order, langs: {} };
for (const code of start.order)
  table.langs[code] = { name: start.langs[code].name, s: { ...start.langs[code].s, ...(viewTables[code] ?? {}) } };

const placeholders = (text) => [...new Set(String(text).match(/\{\d\}/g) ?? [])].sort().join();

test("every picker language has every German key, with German's placeholders", () => {
  for (const code of start.order) assert.ok(viewTables[code], `${code} has its view texts`);
  const german = viewTables.de;
  for (const [code, texts] of Object.entries(viewTables)) {
    assert.ok(start.order.includes(code), `${code} is a picker language`);
    assert.deepEqual(Object.keys(texts).sort(), Object.keys(german).sort(), code);
    for (const [key, value] of Object.entries(texts)) {
      const g = german[key];
      assert.equal(typeof value, typeof g, `${code} ${key}`);
      if (typeof g === "string") assert.equal(placeholders(value), placeholders(g), `${code} ${key}`);
      else assert.ok(typeof value.other === "string", `${code} ${key} has "other"`);
    }
  }
});

test("every key the page's scripts and markup use has a German and an English text", () => {
  const files = ["template.html", ...JSON.parse(read("package.json")).imports
    ? Object.values(JSON.parse(read("package.json")).imports).map((p) => p.slice(2)) : []];
  const used = new Set();
  for (const file of files)
    for (const m of read(file).matchAll(/[^A-Za-z0-9_$]tp?\("([A-Za-z0-9_.]+)"|data-t="([A-Za-z0-9_.]+)"/g))
      used.add(m[1] ?? m[2]);
  assert.ok(used.size > 100);
  for (const key of used) {
    assert.ok(Object.hasOwn(table.langs.de.s, key), `German ${key}`);
    assert.ok(Object.hasOwn(table.langs.en.s, key), `English ${key}`);
  }
});

test("texts fall back to German, fill placeholders and choose plural forms", () => {
  const fr = createTexts(table, "fr");
  assert.equal(fr.t("nav.driver"), table.langs.fr.s["nav.driver"]);
  assert.equal(fr.t("statsYes"), table.langs.fr.s.statsYes);
  // A key a language lacks shows German.
  const { ["nav.driver"]: _, ...frWithout } = table.langs.fr.s;
  const partial = { ...table, langs: { ...table.langs, fr: { ...table.langs.fr, s: frWithout } } };
  assert.equal(createTexts(partial, "fr").t("nav.driver"), "Fahrer");
  const en = createTexts(table, "en");
  assert.equal(en.t("update.available", "0.3.0"), "Version 0.3.0 is available.");
  assert.equal(en.tp("onb.files", 1), "1 file");
  assert.equal(en.tp("onb.files", 1200), "1,200 files");
  assert.equal(createTexts(table, "de").tp("onb.cards", 0), "0 Fahrerkarten");
  assert.equal(en.t("no.such.key"), "no.such.key");
});

test("German sentences of the program are shown in the page language, else as they came", () => {
  const en = createTexts(table, "en");
  const de = createTexts(table, "de");
  const fr = createTexts(table, "fr");
  const pl = createTexts(table, "pl");
  const cases = [
    [en, "das Wurzelverzeichnis", "the root folder"],
    [en, "der Benutzerordner oder ein übergeordneter Ordner", "the home folder or a folder above it"],
    [de, "das Wurzelverzeichnis", "das Wurzelverzeichnis"],
    [fr, "kein Ordner", table.langs.fr.s["reply.noFolder"]],
    [en, "je angef. 15 Min · bis 15 Min / darüber", "per started 15 min · up to 15 min / above"],
    [en, "Ein unbekannter Fehler", "Ein unbekannter Fehler"],
    [en, "<b>kein</b>", "<b>kein</b>"],
    // The card reader's messages and the analysis's refusals, numbers kept.
    [en, "Karte wurde während des Lesens entfernt.", "The card was removed during reading."],
    [fr, "Der Kartenleser antwortet nicht.", "Le lecteur de carte ne répond pas."],
    [en, "Die Datei ist abgeschnitten: ein Teil fehlt ab Byte 33646.", "The file is cut off: a part is missing from byte 33,646 on."],
    [de, "Die Datei ist abgeschnitten: ein Teil fehlt ab Byte 33646.", "Die Datei ist abgeschnitten: ein Teil fehlt ab Byte 33.646."],
    [en, "Die Datei ist abgeschnitten: ein Teil fehlt ab Byte viel.", "Die Datei ist abgeschnitten: ein Teil fehlt ab Byte viel."],
    // A failure's prefix is translated, and its rest too when it is a sentence of the program;
    // a path after it stays as it came.
    [en, "Auswertung fehlgeschlagen: Die Datei ist leer.", "Analysis failed: The file is empty."],
    [pl, "Auswertung fehlgeschlagen: Die Datei ist leer.", "Analiza nie powiodła się: Plik jest pusty."],
    [en, "Ordner nicht gefunden: /home/anna/Berichte", "Folder not found: /home/anna/Berichte"],
    [pl, "Fehler: Zugriff verweigert: /media/usb/2023", "Błąd: Odmowa dostępu: /media/usb/2023"],
    [en, "Das Archiv konnte nicht gespeichert werden (Systemcode 28).", "The archive could not be saved (system code 28)."],
  ];
  for (const [texts, sentence, want] of cases) assert.equal(texts.fromGerman(sentence), want, sentence);
});

// The retention disclaimer carries the settings' period in German words; the page words the
// period itself, so the German page says exactly what the program's sentence says and the
// other pages say it in their language.
test("the retention disclaimer names the period in the page language", () => {
  const de = createTexts(table, "de");
  const en = createTexts(table, "en");
  const germanCaveat = de.t("ret.caveat", "\u0000");
  const cases = [[0, "0 Monate", "0 months"], [1, "1 Monat", "1 month"], [18, "18 Monate", "18 months"],
    [12, "1 Jahr", "1 year"], [24, "2 Jahre", "2 years"], [-3, "0 Monate", "0 months"]];
  for (const [months, german, english] of cases) {
    const period = retentionPeriod(months);
    assert.equal(de.t("ret.caveat", de.tp(period.key, period.n)), germanCaveat.replace("\u0000", german), String(months));
    const shown = en.t("ret.caveat", en.tp(period.key, period.n));
    assert.ok(shown.includes(`period set, ${english};`), shown);
  }
  assert.ok(germanCaveat.includes("der eingestellten Frist von \u0000; die konservative Lesart"));
  for (const key of ["dl.caveatEu", "dl.caveatArv", "ret.caveat"])
    assert.equal(en.fromGerman(table.langs.de.s[key]), table.langs.en.s[key], key);
});

// The dashboard's page comes with the texts of its first view; the rest arrives after it.
function splitTable(firstKeys, langs) {
  const split = { order: table.order, langs: { ...table.langs } };
  const rests = {};
  for (const code of langs) {
    const s = table.langs[code].s;
    const keep = Object.keys(s).filter((k) => !k.includes(".") || firstKeys.includes(k));
    split.langs[code] = { name: table.langs[code].name, s: Object.fromEntries(keep.map((k) => [k, s[k]])), rest: `/later/texts/${code}.json` };
    rests[split.langs[code].rest] = Object.fromEntries(Object.keys(s).filter((k) => !keep.includes(k)).map((k) => [k, s[k]]));
  }
  return { split, rests };
}

test("before the rest of the texts has arrived, a text not here is a miss, never a key or German", async () => {
  const { split, rests } = splitTable(["nav.driver", "state.failed"], ["de", "en", "da"]);
  const en = createTexts(split, "en");
  assert.equal(en.partial, true);
  assert.equal(en.t("nav.driver"), "Driver");
  assert.equal(en.t("statsYes"), table.langs.en.s.statsYes);
  assert.equal(en.misses(), 0);
  // A key of the first part that a language lacks is German's text there as everywhere.
  const { ["state.failed"]: _, ...daFirst } = split.langs.da.s;
  const lacking = { ...split, langs: { ...split.langs, da: { ...split.langs.da, s: daFirst } } };
  assert.equal(createTexts(lacking, "da").t("state.failed"), table.langs.de.s["state.failed"]);
  const cases = [
    (t) => t.t("onb.title"),
    (t) => t.tp("onb.files", 2),
    (t) => t.fromGerman("Auswertung fehlgeschlagen: Die Datei ist leer."),
    (t) => t.fromGerman("Ein unbekannter Fehler"),
  ];
  for (const [i, lookUp] of cases.entries()) {
    const texts = createTexts(split, "en");
    lookUp(texts);
    assert.equal(texts.misses(), 1, `case ${i}`);
  }
  const asked = [];
  globalThis.fetch = async (address) => {
    asked.push(address);
    return { ok: true, json: async () => rests[address] };
  };
  try {
    await restTexts(split);
    assert.deepEqual(asked.sort(), ["/later/texts/da.json", "/later/texts/de.json", "/later/texts/en.json"]);
    await restTexts(split);
    assert.equal(asked.length, 3, "asked once");
  } finally {
    delete globalThis.fetch;
  }
  const whole = createTexts(split, "en");
  assert.equal(whole.partial, false);
  assert.equal(whole.t("onb.title"), table.langs.en.s["onb.title"]);
  assert.equal(whole.fromGerman("Auswertung fehlgeschlagen: Die Datei ist leer."), "Analysis failed: The file is empty.");
  assert.equal(whole.fromGerman("Ein unbekannter Fehler"), "Ein unbekannter Fehler");
  assert.equal(whole.t("no.such.key"), "no.such.key");
  assert.equal(whole.misses(), 0);
});

test("a failed transfer of the rest is asked for again", async () => {
  const { split, rests } = splitTable(["nav.driver"], ["de", "pl"]);
  let fail = true;
  globalThis.fetch = async (address) => (fail ? { ok: false } : { ok: true, json: async () => rests[address] });
  try {
    await assert.rejects(restTexts(split));
    assert.equal(createTexts(split, "pl").partial, true);
    fail = false;
    await restTexts(split);
  } finally {
    delete globalThis.fetch;
  }
  assert.equal(createTexts(split, "pl").t("onb.title"), table.langs.pl.s["onb.title"]);
});

test("the page language follows the chosen setting, else the start step's", () => {
  const cases = [
    [{ langChosen: true, uiLang: "fr" }, "de", "fr"], [{ langChosen: true, uiLang: "de-CH" }, "en", "de-CH"],
    [{ langChosen: false, uiLang: "fr" }, "en-GB", "en"], [{ langChosen: true, uiLang: "" }, "pl", "pl"],
    [{}, "nn", "nb"], [null, "xx", "en"],
  ];
  for (const [settings, current, want] of cases) assert.equal(pageLanguage(settings, current, table.order), want);
});
