// The views whose content comes later (driver, vehicle, fleet, tools): their empty states,
// each naming what is missing and the one action that fixes it.
import { emptyState } from "#states";

function openAction(app) {
  return { name: "open-file", label: app.t("shell.openFile"), run: () => app.actions.openFile(), needs: "tachoOpenFile", iconName: "open" };
}

function foldersAction(app) {
  return {
    name: "to-folders", label: app.t("empty.toFolders"), iconName: "folder",
    run: () => { app.store.set({ settingsTab: "folders" }); app.go("settings"); },
  };
}

function noFolders(app) {
  return (app.settings().cardRoots ?? []).length === 0 && (app.settings().vuRoots ?? []).length === 0;
}

export const placeholderViews = {
  driver: {
    title: (app) => app.t("nav.driver"),
    render: (app) => ({
      state: "empty",
      nodes: emptyState(app, { title: app.t("empty.driverTitle"), text: app.t("empty.driverText"), action: openAction(app) }),
    }),
  },
  vehicle: {
    title: (app) => app.t("nav.vehicle"),
    render: (app) => ({
      state: "empty",
      nodes: emptyState(app, { title: app.t("empty.vehicleTitle"), text: app.t("empty.vehicleText"), action: openAction(app) }),
    }),
  },
  fleet: {
    title: (app) => app.t("nav.fleet"),
    render: (app) => ({
      state: "empty",
      nodes: noFolders(app)
        ? emptyState(app, { title: app.t("empty.noFoldersTitle"), text: app.t("empty.noFoldersText"), action: foldersAction(app) })
        : emptyState(app, { title: app.t("empty.fleetTitle"), text: app.t("empty.laterText") }),
    }),
  },
  tools: {
    title: (app) => app.t("nav.tools"),
    render: (app) => ({
      state: "empty",
      nodes: emptyState(app, { title: app.t("empty.toolsTitle"), text: app.t("empty.laterText") }),
    }),
  },
};
