import { test } from "node:test";
import assert from "node:assert/strict";
import {
  differingFields, folderOutcome, folderRows, fineRates, ratesText, showsUpdate, mergeRows, presetChoice,
  applyArguments, storedLetterText, COUNTRIES,
} from "../../ui/dashboard/settingsModel.js";

test("a reply that differs from the request names the field", () => {
  const reply = { ruleSet: "eu", cardRoots: ["/a"], belTexts: { fr: { intro: "x" } }, askEachTime: true };
  const cases = [
    [{ ruleSet: "eu" }, []], [{ ruleSet: "ch_arv1" }, ["ruleSet"]], [{ cardRoots: ["/a"] }, []],
    [{ cardRoots: ["/a", "/b"] }, ["cardRoots"]], [{ "belTexts.fr.intro": "x" }, []],
    [{ "belTexts.fr.intro": "y" }, ["belTexts.fr.intro"]], [{ "belTexts.pl.intro": null }, []],
    [{ askEachTime: false, ruleSet: "eu" }, ["askEachTime"]],
  ];
  for (const [expect, want] of cases) assert.deepEqual(differingFields(reply, expect), want, JSON.stringify(expect));
  // A change that was not written: the defaults in the reply may equal the request, still not saved.
  assert.deepEqual(differingFields({ ...reply, notSaved: true }, { ruleSet: "eu", askEachTime: true }), ["ruleSet", "askEachTime"]);
  assert.equal(storedLetterText("a\r\nb"), "a  b");
  assert.equal(storedLetterText(" \n "), "");
  assert.equal(COUNTRIES.length, 32);
});

test("folder replies give their outcome and their missing flags", () => {
  assert.deepEqual(folderOutcome({ cardRootStatus: "rejected", cardRootReason: "das Wurzelverzeichnis", cardRootTooLarge: true }, "cardRoot"),
    { status: "rejected", reason: "das Wurzelverzeichnis", tooLarge: true });
  assert.equal(folderOutcome({ ruleSet: "eu" }, "vuRoot"), null);
  assert.deepEqual(folderRows({ vuRoots: ["/a", "/b"], vuRootsMissing: [false, true] }, "vuRoots"),
    [{ path: "/a", missing: false }, { path: "/b", missing: true }]);
  assert.deepEqual(folderRows({}, "cardRoots"), []);
});

test("fine rates: stored pieces over the defaults, written back in catalogue order", () => {
  const defaults = { offences: [{ id: "a", r1: 30, r2: 60 }, { id: "b", r1: 5, r2: 10 }] };
  const rates = fineRates(defaults, "b,7,9|x,1,1|a,bad,3|");
  assert.deepEqual([...rates], [["a", { r1: 30, r2: 60 }], ["b", { r1: 7, r2: 9 }]]);
  assert.equal(ratesText(defaults, rates), "a,30,60|b,7,9");
});

test("the update notice shows for an offered update unless it was put off", () => {
  const offer = { ok: true, updateAvailable: true, version: "0.3.0", mandatory: false };
  const cases = [
    [offer, "", true], [offer, "0.3.0", false], [{ ...offer, mandatory: true }, "0.3.0", true],
    [{ ...offer, updateAvailable: false }, "", false], [{ ok: false }, "", false], [null, "", false],
  ];
  for (const [update, dismissed, want] of cases) assert.equal(showsUpdate(update, dismissed), want);
});

test("found folders merge by path, are preset from their counts, and become the apply call", () => {
  const rows = mergeRows([{ path: "/d", cards: 0, vehicles: 0 }], [
    { path: "/d", cards: 3, vehicles: 0 }, { path: "/v", cards: 0, vehicles: 2 }, { path: "/x" }, { nope: 1 }]);
  assert.deepEqual(rows.map((r) => r.path), ["/d", "/v", "/x"]);
  assert.equal(rows[0].cards, 3);
  const choice = new Map(rows.map((r) => [r.path, presetChoice(r)]));
  assert.deepEqual(applyArguments(rows, choice), ["card", "/d", "vu", "/v"]);
  choice.set("/x", { card: true, vu: true });
  assert.deepEqual(applyArguments(rows, choice), ["card", "/d", "/x", "vu", "/v", "/x"]);
  assert.deepEqual(applyArguments(rows, new Map()), []);
});
