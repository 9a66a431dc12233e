// Every text table of the pages (ui/i18n/*.json) against the pages that use it: each key a page
// uses has a German text, and every language of the picker holds every German key, no other, with
// a non-empty text carrying the same placeholders.
import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync, readdirSync } from "node:fs";

const ui = new URL("../../ui/", import.meta.url);

function filesUnder(dir) {
  return readdirSync(dir, { withFileTypes: true }).flatMap((e) =>
    e.isDirectory() ? filesUnder(new URL(`${e.name}/`, dir)) : [new URL(e.name, dir)]);
}

// The whole tables (picker order and every language); the view texts of one language each
// (i18n/<code>.json) are checked by pageTexts.test.mjs.
const tables = readdirSync(new URL("i18n/", ui))
  .filter((name) => name.endsWith(".json"))
  .map((name) => [name, JSON.parse(readFileSync(new URL(`i18n/${name}`, ui), "utf8"))])
  .filter(([, table]) => Array.isArray(table.order));

// The keys the pages use, as t("key") in scripts or data-t="key" in markup.
const usedKeys = new Set();
for (const url of filesUnder(ui).filter((u) => /\.(html|mjs)$/.test(u.pathname))) {
  const code = readFileSync(url, "utf8");
  for (const m of code.matchAll(/[^A-Za-z0-9_$.]t\("([A-Za-z0-9_]+)"\)|data-t="([A-Za-z0-9_]+)"/g)) {
    usedKeys.add(m[1] ?? m[2]);
  }
}

const placeholders = (text) => [...text.matchAll(/\{[A-Za-z0-9_]*\}/g)].map((m) => m[0]).sort();

test("every key a page uses has a German text", () => {
  assert.ok(usedKeys.size > 0);
  for (const key of usedKeys) {
    assert.ok(tables.some(([, table]) => typeof table.langs.de?.s?.[key] === "string"), key);
  }
});

test("every picker language holds every German text with its placeholders", () => {
  assert.ok(tables.length > 0);
  for (const [name, table] of tables) {
    const german = table.langs.de.s;
    for (const code of table.order) {
      const texts = table.langs[code]?.s;
      assert.ok(texts, `${name}: ${code} has no texts`);
      assert.deepEqual(Object.keys(texts).sort(), Object.keys(german).sort(), `${name}: ${code}`);
      for (const [key, text] of Object.entries(german)) {
        assert.ok(texts[key].length > 0, `${name}: ${code} ${key} is empty`);
        assert.deepEqual(placeholders(texts[key]), placeholders(text), `${name}: ${code} ${key}`);
      }
    }
  }
});
