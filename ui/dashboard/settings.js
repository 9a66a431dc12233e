// The settings page: one tab per group. Every control draws from the last settings reply,
// never from what it sent; a reply that differs from the request marks the control "not saved".
import { h } from "#dom";
import { icon } from "#svg";
import { OK } from "#call";
import { languageList } from "#i18n";
import { minuteOfDay, parseMinuteOfDay } from "#format";
import { civil, zoneLabel } from "#tz";
import { actionButton, errorBlock, fetchOnce, tabStrip } from "#states";
import { countrySelect, clockChoice } from "#onboarding";
import { aboutTab, usageTab } from "#about";
import {
  REGIONS, LETTER_LANGUAGES, folderOutcome, folderRows, fineRates, ratesText, oneLine, storedLetterText,
} from "#settingsModel";

const TABS = [
  { id: "general", label: (t) => t("settings.tabGeneral") },
  { id: "rules", label: (t) => t("settings.tabRules") },
  { id: "folders", label: (t) => t("settings.tabFolders") },
  { id: "letters", label: (t) => t("settings.tabLetters") },
  { id: "fines", label: (t) => t("settings.tabFines") },
  { id: "usage", label: (t) => t("settings.tabUsage") },
  { id: "about", label: (t) => t("settings.tabAbout") },
];

export const settingsView = {
  title: (app) => app.t("nav.settings"),
  render(app) {
    const tab = TABS.some((x) => x.id === app.store.get().settingsTab) ? app.store.get().settingsTab : "general";
    const body = { general, rules, folders, letters, fines, usage: usageTab, about: aboutTab }[tab](app);
    return {
      state: "ready",
      nodes: [tabStrip(app, TABS, tab, "settingsTab", app.t("nav.settings"), "settings-tab"), h("div", { class: "tab-panel", attrs: { role: "tabpanel", "aria-labelledby": `tab-${tab}` }, data: { tab } }, body)],
    };
  },
};

// ---- building blocks -------------------------------------------------------------------

export function section(title, ...content) {
  return h("section", { class: "card group" }, h("h2", { text: title }), content);
}

// A labelled setting with its hint and, when its last change was not stored, the marker.
export function setting(app, { label, control, hint, field, id }) {
  return h("div", { class: "setting", data: { field } },
    h("label", { class: "setting-label", attrs: { for: id }, text: label }),
    h("div", { class: "setting-control" }, control,
      hint ? h("small", { class: "muted hint", text: hint }) : null,
      field && app.unsaved(field) ? notSaved(app) : null));
}

export function notSaved(app) {
  return h("span", { class: "unsaved", attrs: { role: "status" }, data: { unsaved: "" } }, icon("warning"), app.t("state.notSaved"));
}

async function save(app, setter, args, expect) {
  performance.mark("dashboard:setter");
  return app.applySettings(await app.call(setter, ...args), expect);
}

function toggle(app, { field, setter, label, hint }) {
  const value = app.settings()[field] === true;
  const id = `set-${field}`;
  return h("div", { class: "setting toggle-row", data: { field } },
    h("label", { class: "check" },
      h("input", {
        attrs: { type: "checkbox", id, checked: value, disabled: !app.has(setter) },
        data: { focus: id, setting: field },
        on: { change: (e) => save(app, setter, [e.target.checked ? "1" : "0"], { [field]: e.target.checked }) },
      }),
      h("span", {}, h("span", { text: label }), hint ? h("small", { class: "muted hint", text: hint }) : null)),
    app.unsaved(field) ? notSaved(app) : null);
}

function select(id, field, value, options, onChange, disabled = false) {
  return h("select", {
    attrs: { id, disabled }, data: { focus: id, setting: field },
    on: { change: (e) => onChange(e.target.value) },
  }, options.map(([v, label]) => h("option", { attrs: { value: v, selected: v === value }, text: label })));
}

function textInput(id, field, value, onChange, { type = "text", disabled = false, placeholder, size } = {}) {
  return h("input", {
    attrs: { id, type, disabled, placeholder, size, autocomplete: "off" }, props: { value: value ?? "" },
    data: { focus: id, setting: field },
    on: { change: (e) => onChange(e.target.value) },
  });
}

// ---- general --------------------------------------------------------------------------

function general(app) {
  const t = app.t;
  const s = app.settings();
  const theme = document.documentElement.dataset.theme === "dark" ? "dark" : "light";
  const themeOption = (value, label) => h("label", { class: "choice inline" },
    h("input", {
      attrs: { type: "radio", name: "theme", value, checked: theme === value, disabled: !app.has("tachoSetTheme") },
      data: { focus: `theme-${value}`, setting: "theme" },
      on: { change: () => setTheme(app, value) },
    }), h("span", { text: label }));
  return [
    section(t("settings.display"),
      setting(app, {
        label: t("settings.language"), id: "set-lang", field: "uiLang",
        control: select("set-lang", "uiLang", app.lang(), languageList(app.table).map((l) => [l.code, l.name]),
          (code) => app.setLanguage(code), !app.has("tachoSetUiLang")),
      }),
      setting(app, {
        label: t("settings.theme"), field: "theme",
        control: h("div", { class: "choices inline", attrs: { role: "radiogroup" } },
          themeOption("light", t("settings.themeLight")), themeOption("dark", t("settings.themeDark"))),
      })),
    section(t("settings.reports"),
      setting(app, {
        label: t("settings.reportFolder"), field: "berichtFolder",
        control: h("div", { class: "folder-line" },
          h("span", { class: s.berichtFolder ? "path" : "muted", data: { value: "berichtFolder" }, text: s.berichtFolder || t("settings.noReportFolder") }),
          actionButton(app, {
            name: "choose-report-folder", label: t("settings.chooseFolder"), needs: "tachoChooseBerichtFolder",
            run: () => save(app, "tachoChooseBerichtFolder", [], {}),
          }),
          s.berichtFolder ? actionButton(app, {
            name: "reset-report-folder", label: t("settings.reset"), needs: "tachoResetBerichtFolder",
            run: () => save(app, "tachoResetBerichtFolder", [], { berichtFolder: "", askEachTime: true }),
          }) : null),
      }),
      toggle(app, { field: "askEachTime", setter: "tachoSetAskEachTime", label: t("settings.askEachTime") }),
      toggle(app, { field: "includeManifest", setter: "tachoSetIncludeManifest", label: t("settings.includeManifest"), hint: t("settings.includeManifestHint") })),
  ];
}

async function setTheme(app, theme) {
  const set = await app.call("tachoSetTheme", theme);
  const got = await app.call("tachoGetTheme");
  const actual = got.kind === OK && (got.value === "dark" || got.value === "light") ? got.value
    : document.documentElement.dataset.theme;
  document.documentElement.dataset.theme = actual;
  app.markSaved("theme", set.kind === OK && set.value === true && actual === theme);
}

// ---- rules ----------------------------------------------------------------------------

function rules(app) {
  const t = app.t;
  const s = app.settings();
  const now = Date.now();
  const c = civil(s.clock, now);
  return [
    section(t("rules.title"),
      setting(app, {
        label: t("rules.ruleSet"), id: "set-ruleSet", field: "ruleSet",
        control: select("set-ruleSet", "ruleSet", s.ruleSet, [["eu", t("rules.eu")], ["ch_arv1", t("rules.arv1")], ["ch_arv2", t("rules.arv2")]],
          (v) => save(app, "tachoSetRuleSet", [v], { ruleSet: v }), !app.has("tachoSetRuleSet")),
      }),
      s.ruleSet === "eu" ? setting(app, {
        label: t("rules.counting"), id: "set-counting", field: "counting", hint: t("rules.countingHint"),
        control: select("set-counting", "counting", s.counting, [["law", t("rules.countingLaw")], ["common", t("rules.countingCommon")]],
          (v) => save(app, "tachoSetCounting", [v], { counting: v }), !app.has("tachoSetCounting")),
      }) : null),
    section(t("company.title"),
      setting(app, {
        label: t("company.country"), id: "set-country", field: "companyCountry", hint: t("company.countryHint"),
        control: countrySelect(app, s.companyCountry ?? "", (v) =>
          save(app, "tachoSetCompany", [v, s.clockMode || "local"], { companyCountry: v === "none" ? "" : v }), "set-country"),
      }),
      h("div", { class: "setting" }, h("span", { class: "setting-label", attrs: { "aria-hidden": "true" }, text: t("company.clock") }),
        h("div", { class: "setting-control" },
          clockChoice(app, s.clockMode, (mode) => save(app, "tachoSetCompany", [s.companyCountry || "none", mode], { clockMode: mode }), "set-clock", false),
          app.unsaved("clockMode") ? notSaved(app) : null,
          h("small", { class: "muted", data: { value: "clock" }, text: t("company.clockNow", zoneLabel(s.clock, now), `${String(c.hour).padStart(2, "0")}:${String(c.minute).padStart(2, "0")}`) })))),
    section(t("night.title"),
      setting(app, {
        label: t("night.window"), id: "set-nightStart", field: "nightStartMin", hint: t("night.windowHint"),
        control: h("div", { class: "inline-fields" },
          textInput("set-nightStart", "nightStartMin", minuteOfDay(s.nightStartMin), (v) => saveNightWindow(app, v, null), { type: "time", disabled: !app.has("tachoSetNightWindow") }),
          h("span", { text: "–" }),
          textInput("set-nightEnd", "nightEndMin", minuteOfDay(s.nightEndMin), (v) => saveNightWindow(app, null, v), { type: "time", disabled: !app.has("tachoSetNightWindow") }),
          app.unsaved("nightEndMin") && !app.unsaved("nightStartMin") ? notSaved(app) : null),
      }),
      nightRules(app)),
  ];
}

function saveNightWindow(app, start, end) {
  const s = app.settings();
  const a = start === null ? s.nightStartMin : parseMinuteOfDay(start);
  const b = end === null ? s.nightEndMin : parseMinuteOfDay(end);
  if (a < 0 || b < 0) return;
  save(app, "tachoSetNightWindow", [String(a), String(b)], { nightStartMin: a, nightEndMin: b });
}

const EMPLOYMENT = { employee: (t) => t("night.employee"), self_employed: (t) => t("night.selfEmployed") };
const TRANSPORT = { goods: (t) => t("night.goods"), passengers: (t) => t("night.passengers"), both: (t) => t("night.bothTransports") };
const word = (table, code, t) => table[code]?.(t) ?? "";

function nightRules(app) {
  const t = app.t;
  const s = app.settings();
  const country = s.companyCountry ?? "";
  const info = app.store.get().nightInfo;
  if (!app.has("tachoNightRuleInfo")) return null;
  if (!info || info.country !== country) {
    fetchOnce(app, `night:${country}`, async () => {
      const r = await app.call("tachoNightRuleInfo", country);
      app.store.set({ nightInfo: { country, result: r } });
    });
    return h("p", { class: "muted", text: t("state.loading") });
  }
  if (info.result.kind !== OK) return errorBlock(app, t("night.infoFailed"), info.result);
  const entries = Array.isArray(info.result.value.entries) ? info.result.value.entries : [];
  if (country === "") return h("p", { class: "muted", data: { night: "noCountry" }, text: t("night.noCountry") });
  if (entries.length === 0) return h("p", { class: "muted", data: { night: "none" }, text: t("night.noRules") });
  const any = (test) => entries.some(test);
  const rule = (op, value, expect) => save(app, "tachoSetNightRule", [op, value], expect);
  const minutesField = (id, field, value, op, lower) => textInput(id, field, value < 0 ? "" : String(value),
    (v) => {
      const n = v.trim() === "" ? -1 : Number(v);
      if (v.trim() !== "" && (!Number.isInteger(n) || n < lower || n > 1439)) return;
      rule(op, v.trim(), { [field]: n });
    }, { type: "number", size: 5 });
  return [
    h("ul", { class: "night-rules", data: { list: "nightRules" } }, entries.map((e) => h("li", { data: { rule: e.ruleId } },
      h("strong", { text: `${e.instrument} ${e.article}`.trim() }),
      h("span", { class: "muted", text: [
        word(EMPLOYMENT, e.employment, t), word(TRANSPORT, e.transport, t),
        e.shape === "window" || e.shape === "company_block" ? `${minuteOfDay(e.start)}–${minuteOfDay(e.end)}` : "",
      ].filter(Boolean).join(" · ") })))),
    REGIONS[country] ? setting(app, {
      label: t("night.region"), id: "set-region", field: "nightRegion",
      control: select("set-region", "nightRegion", s.nightRegion ?? "", [["", t("night.regionMainland")], ...REGIONS[country].map((r) => [r, r])],
        (v) => rule("region", v, { nightRegion: v })),
    }) : null,
    setting(app, {
      label: t("night.employment"), id: "set-employment", field: "nightEmployment",
      control: select("set-employment", "nightEmployment", s.nightEmployment, [["employee", t("night.employee")], ["self_employed", t("night.selfEmployed")]],
        (v) => rule("employment", v, { nightEmployment: v })),
    }),
    setting(app, {
      label: t("night.transport"), id: "set-transport", field: "nightTransport",
      control: select("set-transport", "nightTransport", s.nightTransport, [["goods", t("night.goods")], ["passengers", t("night.passengers")]],
        (v) => rule("transport", v, { nightTransport: v })),
    }),
    any((e) => e.shape === "company_block") ? setting(app, {
      label: t("night.block"), id: "set-blockStart", field: "nightBlockStart", hint: t("night.blockHint"),
      control: windowFields(app, "block", s.nightBlockStart, s.nightBlockMinutes, "nightBlockStart", "nightBlockMinutes", rule),
    }) : null,
    any((e) => e.agreedWindow) ? setting(app, {
      label: t("night.agreedWindow"), id: "set-agreedStart", field: "nightAgreedStart",
      control: windowFields(app, "agreedWindow", s.nightAgreedStart, s.nightAgreedMinutes, "nightAgreedStart", "nightAgreedMinutes", rule),
    }) : null,
    any((e) => e.agreedTrigger) ? setting(app, {
      label: t("night.agreedTrigger"), id: "set-agreedTrigger", field: "nightAgreedTrigger", hint: t("night.minutesHint"),
      control: minutesField("set-agreedTrigger", "nightAgreedTrigger", s.nightAgreedTrigger, "agreedTrigger", 1),
    }) : null,
    any((e) => e.agreedLimit) ? setting(app, {
      label: t("night.agreedLimit"), id: "set-agreedLimit", field: "nightAgreedLimit", hint: t("night.minutesHint"),
      control: minutesField("set-agreedLimit", "nightAgreedLimit", s.nightAgreedLimit, "agreedLimit", 0),
    }) : null,
    any((e) => e.driverList !== "none") ? listedCards(app, rule) : null,
    nightDrivers(app, rule),
  ];
}

function windowFields(app, op, start, minutes, startField, minutesField, rule) {
  const startInput = textInput(`set-${op}-start`, startField, minuteOfDay(start), () => send(), { type: "time" });
  const lengthInput = textInput(`set-${op}-minutes`, minutesField, minutes > 0 ? String(minutes) : "", () => send(), { type: "number", size: 5 });
  function send() {
    const a = parseMinuteOfDay(startInput.value);
    const b = Number(lengthInput.value);
    if (startInput.value === "" && lengthInput.value === "") return rule(op, "", { [startField]: -1, [minutesField]: 0 });
    if (a < 0 || !Number.isInteger(b) || b < 1 || b > 1439) return undefined;
    return rule(op, `${a},${b}`, { [startField]: a, [minutesField]: b });
  }
  return h("div", { class: "inline-fields" }, startInput, lengthInput, h("span", { class: "muted", text: app.t("night.minutes") }));
}

function listedCards(app, rule) {
  const t = app.t;
  const cards = app.settings().nightListedCards ?? [];
  const input = textInput("set-listAdd", "nightListedCards", "", () => {}, { size: 22 });
  return setting(app, {
    label: t("night.listed"), id: "set-listAdd", field: "nightListedCards", hint: t("night.listedHint"),
    control: [
      h("ul", { class: "plain chips", data: { list: "listed" } }, cards.map((card) => h("li", {},
        h("span", { text: card }),
        h("button", {
          class: "btn small", attrs: { type: "button", "aria-label": t("settings.removeNamed", card) }, data: { action: "unlist-card" },
          on: { click: () => rule("listRemove", card, {}) },
        }, icon("close"))))),
      h("div", { class: "inline-fields" }, input, actionButton(app, {
        name: "list-card", label: t("settings.add"),
        run: () => {
          const card = input.value.trim();
          if (card) rule("listAdd", card, { nightListedCards: [...new Set([...cards, card])] });
        },
      })),
    ],
  });
}

function nightDrivers(app, rule) {
  const t = app.t;
  const drivers = app.settings().nightDrivers ?? [];
  if (drivers.length === 0) return null;
  return setting(app, {
    label: t("night.drivers"), field: "nightDrivers",
    control: h("ul", { class: "plain", data: { list: "nightDrivers" } }, drivers.map((d) => h("li", { class: "line" },
      h("span", { text: d.name || d.card }), h("span", { class: "muted", text: [
        word(EMPLOYMENT, d.employment, t), word(TRANSPORT, d.transport, t)].filter(Boolean).join(" · ") }),
      actionButton(app, { name: "night-driver-remove", label: t("settings.remove"), run: () => rule("driverRemove", d.card, {}) })))),
  });
}

// ---- folders --------------------------------------------------------------------------

function folders(app) {
  const t = app.t;
  return [
    folderList(app, { list: "cardRoots", prefix: "cardRoot", setter: "tachoSetCardRoot", title: t("folders.cardTitle"), lead: t("folders.cardLead") }),
    folderList(app, { list: "vuRoots", prefix: "vuRoot", setter: "tachoSetVuRoot", title: t("folders.vuTitle"), lead: t("folders.vuLead") }),
    section(t("folders.wholeTitle"),
      toggle(app, { field: "scanWholeDisk", setter: "tachoSetScanWholeDisk", label: t("folders.wholeDisk"), hint: t("folders.wholeDiskHint") })),
  ];
}

function folderList(app, { list, prefix, setter, title, lead }) {
  const t = app.t;
  const rows = folderRows(app.settings(), list);
  const outcome = app.store.get().folderOutcome?.[prefix] ?? null;
  const run = async (args, expect) => {
    const r = await save(app, setter, args, expect);
    const o = r.kind === OK ? folderOutcome(r.value, prefix) : null;
    app.store.set({ folderOutcome: { ...app.store.get().folderOutcome, [prefix]: o ?? (r.kind === OK ? null : { status: "failed", result: r }) } });
  };
  return section(title,
    h("p", { class: "muted", text: lead }),
    rows.length === 0 ? h("p", { class: "muted", data: { empty: list }, text: t("folders.none") }) : null,
    h("ul", { class: "rows folders", data: { list } }, rows.map((row) => h("li", { class: "row", data: { key: row.path } },
      h("div", { class: "row-main" }, icon("folder"), h("span", { class: "path", text: row.path }),
        row.missing ? h("span", { class: "tag warn", data: { missing: "" }, text: t("folders.missing") }) : null),
      actionButton(app, {
        name: `remove-${prefix}`, label: t("settings.remove"), needs: setter, focus: `remove:${list}:${row.path}`,
        run: () => run(["remove", row.path], { [list]: rows.filter((r) => r.path !== row.path).map((r) => r.path) }),
      })))),
    outcome ? folderOutcomeNote(app, outcome) : null,
    app.unsaved(list) ? notSaved(app) : null,
    h("div", { class: "actions" },
      actionButton(app, { name: `add-${prefix}`, label: t("folders.add"), needs: setter, iconName: "folder", run: () => run(["add"], {}) }),
      rows.length > 1 ? actionButton(app, { name: `clear-${prefix}`, label: t("folders.clear"), needs: setter, run: () => run(["clear"], { [list]: [] }) }) : null));
}

function folderOutcomeNote(app, outcome) {
  const t = app.t;
  if (outcome.status === "rejected") {
    return h("div", { class: "banner error", attrs: { role: "alert" }, data: { banner: "refused" } }, icon("warning"),
      h("div", {}, h("strong", { text: t("folders.refused") }), h("p", { data: { reason: "" }, text: app.fromGerman(outcome.reason) }),
        outcome.tooLarge ? h("p", { class: "muted", text: t("folders.tooLargeHint") }) : null));
  }
  if (outcome.status === "failed") return errorBlock(app, t("folders.failed"), outcome.result);
  return null;
}

// ---- letters --------------------------------------------------------------------------

const SENDER = [
  ["company", (t) => t("letters.company")], ["address", (t) => t("letters.address")], ["place", (t) => t("letters.place")],
  ["signatory", (t) => t("letters.signatory")], ["role", (t) => t("letters.role")], ["phone", (t) => t("letters.phone")],
  ["fax", (t) => t("letters.fax")], ["email", (t) => t("letters.email")],
];

function languageName(app, code) {
  try {
    return new Intl.DisplayNames([app.lang(), "de"], { type: "language" }).of(code) ?? code;
  } catch {
    return code;
  }
}

function letters(app) {
  const t = app.t;
  const s = app.settings();
  const field = (name) => `bel${name[0].toUpperCase()}${name.slice(1)}`;
  const editLang = app.store.get().letterLang ?? "de";
  const texts = s.belTexts?.[editLang] ?? {};
  const defaults = app.store.get().letterDefaults?.[editLang];
  if (app.has("tachoBelehrungDefaults")) {
    fetchOnce(app, `letters:${editLang}`, async () => {
      const r = await app.call("tachoBelehrungDefaults", editLang);
      app.store.set({ letterDefaults: { ...app.store.get().letterDefaults, [editLang]: r.kind === OK ? r.value : null } });
    });
  }
  const defaultText = (part) => (defaults && typeof defaults[part] === "string" ? defaults[part] : "");
  const setText = (part, value) => save(app, "tachoSetBelehrung", [part, value, editLang], { [`belTexts.${editLang}.${part}`]: storedLetterText(value) || null });
  const textArea = (part, label) => {
    const id = `set-bel-${part}`;
    return setting(app, {
      label, id, field: `belTexts.${editLang}.${part}`,
      control: [
        h("textarea", {
          attrs: { id, rows: 4, placeholder: defaultText(part) || false, disabled: !app.has("tachoSetBelehrung") },
          props: { value: texts[part] ?? "" }, data: { focus: id, setting: part },
          on: { change: (e) => setText(part, e.target.value) },
        }),
        defaultText(part) ? actionButton(app, { name: `default-${part}`, label: t("letters.useDefault"), run: () => setText(part, defaultText(part)) }) : null,
      ],
    });
  };
  const belLangOptions = [["", t("letters.langDefault")], ...LETTER_LANGUAGES.filter((c) => c !== "de" && c !== "uk" && c !== "ru").map((c) => [c, languageName(app, c)])];
  return [
    section(t("letters.senderTitle"),
      SENDER.map(([name, label]) => setting(app, {
        label: label(t), id: `set-bel-${name}`, field: field(name),
        control: textInput(`set-bel-${name}`, field(name), s[field(name)], (v) => save(app, "tachoSetBelehrung", [name, v, ""], { [field(name)]: oneLine(v) }),
          { type: name === "email" ? "email" : "text", disabled: !app.has("tachoSetBelehrung") }),
      }))),
    section(t("letters.textsTitle"),
      setting(app, {
        label: t("letters.belLang"), id: "set-belLang", field: "belLang", hint: t("letters.belLangHint"),
        control: select("set-belLang", "belLang", s.belLang ?? "", belLangOptions, (v) => save(app, "tachoSetBelehrung", ["lang", v, ""], { belLang: v })),
      }),
      setting(app, {
        label: t("letters.editLang"), id: "set-letterLang",
        control: select("set-letterLang", "", editLang, LETTER_LANGUAGES.map((c) => [c, languageName(app, c)]), (v) => app.store.set({ letterLang: v })),
      }),
      textArea("intro", t("letters.intro")), textArea("instruction", t("letters.instruction")), textArea("disclaimer", t("letters.disclaimer"))),
    section(t("letters.perDriverTitle"),
      (s.letterLangs ?? []).length === 0 ? h("p", { class: "muted", text: t("letters.perDriverNone") })
        : h("ul", { class: "plain", data: { list: "letterLangs" } }, s.letterLangs.map((e) => h("li", { class: "line" },
          h("span", { text: e.name || e.card }), h("span", { class: "muted", text: `${e.card} · ${languageName(app, e.lang)}` }),
          actionButton(app, {
            name: "letter-lang-remove", label: t("settings.remove"), needs: "tachoSetLetterLanguage",
            run: () => save(app, "tachoSetLetterLanguage", [e.card, ""], {}),
          }))))),
  ];
}

// ---- fines ----------------------------------------------------------------------------

function fines(app) {
  const t = app.t;
  const s = app.settings();
  const defaults = app.store.get().fineDefaults;
  if (app.has("tachoBussgeldDefaults") && defaults === undefined) {
    fetchOnce(app, "fines", async () => {
      const r = await app.call("tachoBussgeldDefaults");
      app.store.set({ fineDefaults: r.kind === OK ? r.value : null });
    });
  }
  const rates = defaults ? fineRates(defaults, s.bussgeldRates) : new Map();
  const setRate = (id, tier, value) => {
    const n = Number(value);
    if (!Number.isInteger(n) || n < 0) return;
    const next = new Map(rates);
    next.set(id, { ...next.get(id), [tier]: n });
    const text = ratesText(defaults, next);
    save(app, "tachoSetBussgeld", ["rates", text], { bussgeldRates: text });
  };
  return [
    section(t("fines.showTitle"),
      toggle(app, { field: "showCoverageGaps", setter: "tachoSetShowCoverageGaps", label: t("fines.showCoverageGaps"), hint: t("fines.showCoverageGapsHint") }),
      toggle(app, { field: "showBussgeld", setter: "tachoSetShowBussgeld", label: t("fines.showBussgeld"), hint: t("fines.showBussgeldHint") })),
    section(t("fines.ratesTitle"),
      h("p", { class: "muted", text: t("fines.ratesLead") }),
      defaults ? h("table", { class: "rates", data: { list: "rates" } },
        h("thead", {}, h("tr", {}, h("th", { text: t("fines.offence") }), h("th", { text: t("fines.step") }),
          h("th", { text: t("fines.rate1") }), h("th", { text: t("fines.rate2") }))),
        h("tbody", {}, defaults.offences.map((o) => h("tr", { data: { offence: o.id } },
          h("td", { text: fineLabel(app, o) }),
          h("td", { class: "muted", text: app.fromGerman(o.step) }),
          ["r1", "r2"].map((tier) => h("td", {}, textInput(`rate-${o.id}-${tier}`, "bussgeldRates", String(rates.get(o.id)?.[tier] ?? ""),
            (v) => setRate(o.id, tier, v), { type: "number", size: 6 }))))))) : h("p", { class: "muted", text: t("state.loading") }),
      app.unsaved("bussgeldRates") ? notSaved(app) : null,
      setting(app, {
        label: t("fines.disclaimer"), id: "set-fineDisclaimer", field: "bussgeldDisclaimer",
        control: h("textarea", {
          attrs: { id: "set-fineDisclaimer", rows: 5, placeholder: defaults?.caveat || false },
          props: { value: s.bussgeldDisclaimer ?? "" }, data: { focus: "set-fineDisclaimer", setting: "bussgeldDisclaimer" },
          on: { change: (e) => save(app, "tachoSetBussgeld", ["disclaimer", e.target.value], { bussgeldDisclaimer: oneLine(e.target.value) }) },
        }),
      })),
  ];
}

// The offence's name from its rule id where the page knows it, else the catalogue's text.
const OFFENCES = {
  "eu.561.daily_driving": (t) => t("fines.dailyDriving"),
  "eu.561.weekly_driving": (t) => t("fines.weeklyDriving"),
  "eu.561.fortnight_driving": (t) => t("fines.fortnightDriving"),
  "eu.561.breaks": (t) => t("fines.breaks"),
  "eu.561.daily_rest": (t) => t("fines.dailyRest"),
  "eu.561.weekly_rest_start": (t) => t("fines.weeklyRestStart"),
  "eu.561.weekly_rest_length": (t) => t("fines.weeklyRestLength"),
};

function fineLabel(app, offence) {
  return OFFENCES[offence.id]?.(app.t) ?? app.fromGerman(offence.label);
}
