// The settings tabs about the program itself: the usage statistics with the exact preview of
// what would be sent, and the program's data with the ways to write to support.
import { h } from "#dom";
import { OK } from "#call";
import { actionButton, busyLine, errorBlock, fetchOnce } from "#states";
import { section, notSaved } from "#settings";

export function usageTab(app) {
  const t = app.t;
  const usage = app.store.get().usage;
  if (!usage && app.store.get().usageKnown !== true && app.has("tachoUsage"))
    return section(t("usage.title"), busyLine(t("state.loading")));
  if (!usage) {
    return section(t("usage.title"), app.has("tachoUsage")
      ? errorBlock(app, t("usage.failed"), app.store.get().usageResult ?? { kind: "error", text: "" })
      : h("p", { class: "muted", text: t("usage.unavailable") }));
  }
  const answer = async (value) => {
    const r = await app.call("tachoSetUsageStats", value);
    if (r.kind === OK && r.value && typeof r.value === "object") app.store.set({ usage: r.value });
    app.markSaved("usageStats", r.kind === OK && r.value?.consent === value);
  };
  const state = usage.consent === "yes" ? t("usage.stateYes") : usage.consent === "no" ? t("usage.stateNo") : t("usage.stateUnasked");
  return [
    section(t("usage.title"),
      h("p", { text: t("usage.lead") }),
      h("p", { data: { value: "consent" }, text: state }),
      usage.available === false ? h("p", { class: "muted", data: { value: "unavailable" }, text: t("usage.off") }) : null,
      h("div", { class: "actions" },
        [["yes", t("usage.yes")], ["no", t("usage.no")]].map(([value, label]) => {
          const b = actionButton(app, { name: `usage-${value}`, label, needs: "tachoSetUsageStats", primary: usage.consent === value, run: () => answer(value) });
          b?.setAttribute("aria-pressed", usage.consent === value ? "true" : "false");
          return b;
        })),
      app.unsaved("usageStats") ? notSaved(app) : null),
    section(t("usage.previewTitle"),
      usage.shown && typeof usage.shown === "object"
        ? [h("p", { class: "muted", text: t("usage.previewLead") }),
          h("pre", { class: "preview", data: { value: "preview" }, text: JSON.stringify(usage.shown, null, 2) })]
        : h("p", { class: "muted", data: { value: "preview" }, text: t("usage.nothingSent") })),
  ];
}

function infoText(info) {
  return [`${info.name} ${info.version}`, info.os, info.locale].filter(Boolean).join("\n");
}

export function aboutTab(app) {
  const t = app.t;
  const info = app.store.get().appInfo;
  if (info === undefined && app.has("tachoAppInfo")) {
    fetchOnce(app, "appInfo", async () => {
      const r = await app.call("tachoAppInfo");
      app.store.set({ appInfo: r.kind === OK && r.value && typeof r.value === "object" ? r.value : null });
    });
  }
  // What the user types is kept outside the store: it draws nothing until it is sent.
  const draft = (app.drafts.support ??= { subject: "", body: "" });
  const mail = async (kind) => {
    const body = info ? `${draft.body}\n\n--\n${infoText(info)}` : draft.body;
    const r = await app.call("tachoSupportMail", kind, draft.subject, body);
    app.notify(r.kind === OK && r.value === true ? t("about.mailOpened") : t("about.mailFailed"), r.kind === OK && r.value === true ? "info" : "error");
  };
  return [
    section(t("about.title"),
      info ? h("dl", { class: "facts", data: { value: "appInfo" } },
        h("dt", { text: t("about.program") }), h("dd", { text: info.name }),
        h("dt", { text: t("about.version") }), h("dd", { text: info.version }),
        h("dt", { text: t("about.system") }), h("dd", { text: info.os }),
        h("dt", { text: t("about.locale") }), h("dd", { text: info.locale || "–" }))
        : h("p", { class: "muted", text: t("state.loading") }),
      info ? h("div", { class: "actions" }, actionButton(app, {
        name: "copy-info", label: t("about.copy"), needs: "tachoCopyText",
        run: async () => {
          const r = await app.call("tachoCopyText", infoText(info));
          app.notify(r.kind === OK && r.value === true ? t("about.copied") : t("about.notCopied"), r.kind === OK && r.value === true ? "info" : "error");
        },
      })) : null),
    app.has("tachoSupportMail") ? section(t("about.supportTitle"),
      h("p", { class: "muted", text: t("about.supportLead") }),
      h("div", { class: "field" }, h("label", { attrs: { for: "support-subject" }, text: t("about.subject") }),
        h("input", {
          attrs: { id: "support-subject", type: "text", autocomplete: "off" }, props: { value: draft.subject }, data: { focus: "support-subject" },
          on: { input: (e) => { draft.subject = e.target.value; } },
        })),
      h("div", { class: "field" }, h("label", { attrs: { for: "support-body" }, text: t("about.message") }),
        h("textarea", {
          attrs: { id: "support-body", rows: 6 }, props: { value: draft.body }, data: { focus: "support-body" },
          on: { input: (e) => { draft.body = e.target.value; } },
        })),
      h("div", { class: "actions" },
        actionButton(app, { name: "mail-mail", label: t("about.viaMail"), primary: true, run: () => mail("mail") }),
        actionButton(app, { name: "mail-gmail", label: t("about.viaGmail"), run: () => mail("gmail") }),
        actionButton(app, { name: "mail-outlook", label: t("about.viaOutlook"), run: () => mail("outlook") }))) : null,
  ];
}
