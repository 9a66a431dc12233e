import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";

// The colour pairs the style sheets use for text, in both themes, against WCAG's 4.5:1.
const css = readFileSync(new URL("../../ui/css/base.css", import.meta.url), "utf8");

function theme(selector) {
  const block = css.slice(css.indexOf(`${selector} {`));
  const body = block.slice(0, block.indexOf("}"));
  return Object.fromEntries([...body.matchAll(/--([a-z0-9-]+):\s*(#[0-9a-f]{3,6})/g)].map((m) => [m[1], m[2]]));
}

function luminance(hex) {
  const full = hex.length === 4 ? `#${[...hex.slice(1)].map((c) => c + c).join("")}` : hex;
  const [r, g, b] = [1, 3, 5].map((i) => parseInt(full.slice(i, i + 2), 16) / 255)
    .map((c) => (c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4));
  return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}

function ratio(a, b) {
  const [x, y] = [luminance(a), luminance(b)].sort((p, q) => q - p);
  return (x + 0.05) / (y + 0.05);
}

const PAIRS = [
  ["ink", "canvas"], ["ink", "panel"], ["ink", "panel-2"], ["ink", "tint"], ["ink", "code"],
  ["muted", "canvas"], ["muted", "panel"], ["muted", "panel-2"], ["muted", "tint"], ["muted", "code"],
  ["accent", "panel"], ["accent", "canvas"], ["accent", "panel-2"], ["onaccent", "accent"],
  ["red", "panel"], ["red", "canvas"], ["red", "panel-2"],
];

test("text colours reach 4.5:1 on their backgrounds in both themes", () => {
  for (const [name, colours] of [["light", theme(":root")], ["dark", theme(':root[data-theme="dark"]')]]) {
    assert.equal(Object.keys(colours).length, 11, name);
    for (const [fg, bg] of PAIRS) {
      const r = ratio(colours[fg], colours[bg]);
      assert.ok(r >= 4.5, `${name}: --${fg} on --${bg} is ${r.toFixed(2)}:1`);
    }
  }
});
