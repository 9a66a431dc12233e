import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { chooseLanguage, textFor } from "../../ui/start/langChoice.mjs";

const table = JSON.parse(readFileSync(new URL("../../ui/i18n/start.json", import.meta.url), "utf8"));

test("the page language follows the code, its prefix, the aliases, then English", () => {
  const cases = [
    ["de-CH", "de-CH"], ["fr-FR", "fr"], ["fr", "fr"], ["nn", "nb"], ["no-NO", "nb"], ["nb-NO", "nb"],
    ["gr", "el"], ["el-GR", "el"], ["zh-CN", "en"], ["", "en"], [undefined, "en"], ["de-AT", "de"],
  ];
  for (const [code, want] of cases) assert.equal(chooseLanguage(code, table.order), want, code);
});

test("every start text exists in every language of the table", () => {
  const keys = Object.keys(table.langs.de.s);
  assert.equal(table.order.length, 29);
  for (const code of table.order) {
    assert.ok(table.langs[code].name, code);
    for (const key of keys) assert.equal(typeof table.langs[code].s[key], "string", `${code} ${key}`);
  }
});

test("a text missing in a language falls back to German", () => {
  const small = { langs: { de: { s: { a: "A-de", b: "B-de" } }, fr: { s: { a: "A-fr" } } } };
  assert.equal(textFor(small, "fr", "a"), "A-fr");
  assert.equal(textFor(small, "fr", "b"), "B-de");
  assert.equal(textFor(small, "xx", "a"), "A-de");
  assert.equal(textFor(small, "fr", "none"), "");
});
