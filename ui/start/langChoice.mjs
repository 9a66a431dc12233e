// Which language the start page shows, and its texts. Pure functions: no DOM, no globals.

const ALIASES = { no: "nb", nn: "nb", gr: "el" };

// The page language for a language or locale code ("de-CH", "fr-FR", "nn"): the code itself
// when the table has it; else the part before the first "-"; else the aliases no/nn -> nb and
// gr -> el; else "en".
export function chooseLanguage(code, codes) {
  const text = String(code ?? "");
  if (codes.includes(text)) return text;
  const prefix = text.split("-")[0];
  if (codes.includes(prefix)) return prefix;
  const alias = ALIASES[prefix];
  if (alias !== undefined && codes.includes(alias)) return alias;
  return "en";
}

// The text of a key in a language of the table, falling back to the German text.
export function textFor(table, lang, key) {
  const own = table.langs[lang]?.s?.[key];
  if (typeof own === "string") return own;
  return table.langs.de?.s?.[key] ?? "";
}
