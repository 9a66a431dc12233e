// The page texts of one language: identifier keys, "{0}" placeholders, plurals through
// Intl.PluralRules, German as the fallback of every language, and German sentences from the
// program's replies shown in the page language by looking them up in the German table.
// The dashboard's page comes with the texts its first view uses; a language entry that carries
// "rest" (an address) has its other texts there (restTexts). Until they have arrived, a text that
// is not here, or a sentence not found, is no answer: the lookup counts a miss (misses()), and
// whoever drew with it waits for the rest and draws again, so neither a key nor a German text
// stands in for a text that is on its way.
import { chooseLanguage } from "#langChoice";
import { call, OK } from "#call";

export { chooseLanguage };

// Fills "{0}", "{1}", … with the arguments; a placeholder without an argument stays.
export function fill(text, args) {
  return text.replace(/\{(\d)\}/g, (whole, i) => (Number(i) < args.length ? String(args[Number(i)]) : whole));
}

// The browser says its own messages in the language it started with, which the page's can leave
// behind (a change of language while the window is open): a date field that holds only part of a
// date is then refused in the page's language. `lang` gives the page's language of the moment.
export function keepDateMessagesInPageLanguage(target, t, lang) {
  const isDate = (el) => el?.localName === "input" && el.type === "date";
  target.addEventListener("invalid", (e) => {
    if (!isDate(e.target)) return;
    const browser = String(globalThis.navigator?.language ?? "").split("-")[0];
    const page = String(lang() ?? "").split("-")[0];
    e.target.setCustomValidity(e.target.validity.badInput && browser !== page ? t("shell.dateIncomplete") : "");
  }, true);
  target.addEventListener("input", (e) => { if (isDate(e.target)) e.target.setCustomValidity(""); }, true);
}

export function createTexts(table, lang) {
  const own = table.langs[lang]?.s ?? {};
  const german = table.langs.de?.s ?? {};
  // Every language's first part holds the same keys, so a key German's first part has is
  // answered rightly by the first parts; any other key waits while German's rest is away.
  const partial = typeof table.langs.de?.rest === "string" || typeof table.langs[lang]?.rest === "string";
  let misses = 0;
  const raw = (key) => {
    if (Object.hasOwn(own, key)) return own[key];
    if (Object.hasOwn(german, key)) return german[key];
    if (partial) misses += 1;
    return undefined;
  };
  const numbers = new Intl.NumberFormat(lang);
  let plurals = null;
  let byGerman = null;

  const t = (key, ...args) => {
    const text = raw(key);
    return typeof text === "string" ? fill(text, args) : key;
  };

  // A plural text: {0} is the count, written in the page language.
  const tp = (key, count, ...args) => {
    const forms = raw(key);
    if (forms === null || typeof forms !== "object") return key;
    plurals ??= new Intl.PluralRules(lang);
    const text = forms[plurals.select(count)] ?? forms.other;
    return typeof text === "string" ? fill(text, [numbers.format(count), ...args]) : key;
  };

  // The text for a German sentence of the program: the page language's text of the key whose
  // German text it is; a sentence that begins with a German text ending in ": " keeps its rest
  // (the failure's own message, itself shown translated when it is a sentence of the program,
  // else as it came: a path); a sentence that a German text with placeholders matches with a
  // number in each place keeps those numbers, written in the page language ("... ab Byte 33.646.");
  // anything else is shown as it came.
  let templates = null;
  // Grouped from five digits on: a year or a system code of four stays as it is.
  const sentenceNumbers = new Intl.NumberFormat(lang, { useGrouping: "min2" });
  const fromGerman = (sentence) => {
    const text = String(sentence ?? "");
    if (byGerman === null) {
      byGerman = new Map();
      templates = [];
      for (const [key, value] of Object.entries(german)) {
        if (typeof value !== "string") continue;
        if (!byGerman.has(value)) byGerman.set(value, key);
        if (/\{\d\}/.test(value)) {
          const order = [...value.matchAll(/\{(\d)\}/g)].map((m) => Number(m[1]));
          const pattern = value.split(/\{\d\}/).map((part) => part.replace(/[.*+?^${}()|[\]\\]/g, "\\$&")).join("(\\d+)");
          templates.push({ key, order, re: new RegExp(`^${pattern}$`, "s") });
        }
      }
    }
    const key = byGerman.get(text);
    if (key !== undefined) return t(key);
    for (const [value, prefixKey] of byGerman)
      if (value.endsWith(": ") && text.startsWith(value)) return t(prefixKey) + fromGerman(text.slice(value.length));
    for (const { key: templateKey, order, re } of templates) {
      const found = re.exec(text);
      if (!found) continue;
      const args = [];
      order.forEach((n, i) => { args[n] = sentenceNumbers.format(Number(found[i + 1])); });
      return t(templateKey, ...args);
    }
    if (partial) misses += 1;
    return text;
  };

  return { lang, t, tp, fromGerman, has: (key) => raw(key) !== undefined, partial, misses: () => misses };
}

// Makes the table hold every text of `code`. A page is served with the view texts of its own
// language and German only (the rest of the table is most of the page's weight); another
// language's come from the program when the page changes to it.
export async function ensureTexts(table, code) {
  if (table.langs[code]?.part !== true) return;
  const answer = await call("tachoPageTexts", code);
  if (answer.kind === OK && answer.value?.s && typeof answer.value.s === "object") table.langs[code] = answer.value;
}

// Asks once for the rest of the texts of every language whose entry names where it is, and puts
// them into the table: a promise that is settled when all have arrived ("page:laterTexts") or one
// failed (then the next ask asks again). Texts made before it resolved are made again after it.
const arriving = new WeakMap();
export function restTexts(table) {
  let promise = arriving.get(table);
  if (promise) return promise;
  const away = Object.entries(table.langs).filter(([, entry]) => typeof entry?.rest === "string");
  promise = Promise.all(away.map(async ([code, entry]) => {
    const response = await fetch(entry.rest);
    if (!response.ok) throw new TypeError(`${entry.rest} did not load`);
    return [code, await response.json()];
  })).then((parts) => {
    for (const [code, rest] of parts) {
      const entry = table.langs[code];
      // A language asked for whole meanwhile already holds every text.
      if (typeof entry?.rest === "string") table.langs[code] = { name: entry.name, s: { ...entry.s, ...rest } };
    }
    performance.mark("page:laterTexts");
  });
  arriving.set(table, promise);
  promise.catch(() => arriving.delete(table));
  return promise;
}

// The languages of the picker: [{ code, name }] in the table's order.
export function languageList(table) {
  return table.order.map((code) => ({ code, name: table.langs[code]?.name ?? code }));
}

// The page language for the settings: the chosen language when there is one, else the one the
// start step uses.
export function pageLanguage(settings, current, codes) {
  if (settings?.langChosen && typeof settings.uiLang === "string" && settings.uiLang !== "")
    return chooseLanguage(settings.uiLang, codes);
  return chooseLanguage(current, codes);
}
