import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";

// The printed driver report of the dashboard (#printReport) on paper: laid out 748 px wide onto
// the 180 mm between the sheet's margins, its headings and identity print at 8 pt or more and
// every other text at 6.5 pt or more, the floors the printer never scales below.
const css = readFileSync(new URL("../../ui/css/driver.css", import.meta.url), "utf8").replace(/\/\*[\s\S]*?\*\//g, "");
const SCALE = 680.3149606299213 / 748;
const POINTS_PER_PX = 0.75;
const HEADINGS = new Set(["#printReport .rp-wm", "#printReport .rp-doc", "#printReport .rp-sec", "#printReport .rp-f .l",
  "#printReport .rp-f .v", "#printReport .rp-status"]);

// The font size in px of every #printReport selector: the last declaration wins.
function printSizes(text) {
  const sizes = new Map();
  for (const m of text.matchAll(/([^{}]+)\{([^}]*)\}/g)) {
    const size = /(?:font-size:\s*|font:\s*(?:[a-z0-9]+\s+)*)([0-9.]+)px/.exec(m[2]);
    if (!size) continue;
    for (const selector of m[1].split(",").map((s) => s.trim()))
      if (selector.includes("#printReport")) sizes.set(selector.replace(/^body\.printing\s+/, ""), Number(size[1]));
  }
  return sizes;
}

test("every text of the printed report keeps to the floors", () => {
  const sizes = printSizes(css);
  assert.ok(sizes.size > 12, `only ${sizes.size} sizes read`);
  for (const [selector, px] of sizes) {
    const points = px * SCALE * POINTS_PER_PX;
    assert.ok(points >= (HEADINGS.has(selector) ? 8 : 6.5), `${selector}: ${px}px prints at ${points.toFixed(2)} pt`);
  }
});

test("the reading of the sizes", () => {
  assert.deepEqual([...printSizes("#printReport .a { font-size: 9px } #printReport .a, #x .b { font: 700 12px/1 serif }")],
    [["#printReport .a", 12]]);
});
