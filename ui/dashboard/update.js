// The update notice: asked once after the start; shown when an update is offered and it is
// mandatory or not the version the user put off. It never covers the data.
import { h } from "#dom";
import { icon } from "#svg";
import { OK } from "#call";
import { actionButton } from "#states";
import { showsUpdate } from "#settingsReply";

export async function checkForUpdate(app) {
  const result = await app.call("tachoCheckUpdate");
  app.store.set({ update: result.kind === OK ? result.value : null });
}

export function updateNotices(app) {
  const update = app.store.get().update;
  if (!showsUpdate(update, app.settings().dismissedUpdateVersion)) return [];
  const t = app.t;
  const mandatory = update.mandatory === true;
  return h("div", {
    class: `banner update${mandatory ? " warn" : ""}`, attrs: { role: "status" },
    data: { banner: "update", mandatory: mandatory ? "true" : "false" },
  },
  icon(mandatory ? "warning" : "download"),
  h("div", { class: "banner-text" },
    h("strong", { text: mandatory ? t("update.mandatory", update.version) : t("update.available", update.version) }),
    update.notes ? h("p", { class: "notes", text: update.notes }) : null,
    app.unsaved("dismissedUpdateVersion") ? h("p", { class: "unsaved", text: t("state.notSaved") }) : null),
  h("div", { class: "banner-actions" },
    actionButton(app, {
      name: "update-download", label: t("update.download"), primary: true, needs: "tachoOpenDownload",
      run: () => app.call("tachoOpenDownload", update.url),
    }),
    mandatory ? null : actionButton(app, {
      name: "update-later", label: t("update.later"), needs: "tachoSetDismissedUpdateVersion",
      run: async () => app.applySettings(await app.call("tachoSetDismissedUpdateVersion", update.version),
        { dismissedUpdateVersion: update.version }),
    })));
}
