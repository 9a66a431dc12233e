// The pure side of the tools: the sorting plan's lists, the DDD sync's outcome, sizes and the
// export's progress.

// The four lists of a sort plan in their order, each with what the reply left out ("+N").
export function planLists(plan) {
  const lists = [["drivers", "driverList", "driverListMore"], ["vehicles", "vehicleList", "vehicleListMore"],
    ["companies", "companyList", "companyListMore"], ["workshops", "workshopList", "workshopListMore"]];
  return lists.map(([kind, list, more]) => ({
    kind,
    count: Number(plan?.[kind] ?? 0),
    items: Array.isArray(plan?.[list]) ? plan[list] : [],
    more: Number(plan?.[more] ?? 0),
  }));
}

// The files a sort would place: the four kinds' files (unclassified files stay where they are).
// The files a sort will place: those of every card and unit, and the unclassified ones, which go
// into a folder of their own.
export function plannedFiles(plan) {
  return ["driverFiles", "vehicleFiles", "companyFiles", "workshopFiles", "unclassified"].reduce((sum, k) => sum + Number(plan?.[k] ?? 0), 0);
}

// A DDD sync reply: "cancelled" (a dialog was closed: every count 0, the folder readable, no
// error), "rootUnreadable", "failed" (ok false otherwise) or "done".
export function syncOutcome(reply) {
  if (!reply || typeof reply !== "object") return "cancelled";
  if (reply.rootUnreadable === true) return "rootUnreadable";
  if (reply.ok === true) return "done";
  if (typeof reply.error === "string" && reply.error !== "") return "failed";
  const counts = ["copied", "skipped", "failed", "foldersUnreadable", "foldersSkipped"];
  if (counts.every((k) => Number(reply[k] ?? 0) === 0) && reply.incomplete !== true) return "cancelled";
  return "failed";
}

// A size in bytes as the page language writes it (B, KB, MB, GB with 1024 steps).
export function sizeText(lang, bytes) {
  const units = ["B", "KB", "MB", "GB", "TB"];
  let value = Math.max(0, Number(bytes) || 0);
  let unit = 0;
  while (value >= 1024 && unit < units.length - 1) {
    value /= 1024;
    unit += 1;
  }
  const digits = unit === 0 || value >= 100 ? 0 : 1;
  return `${new Intl.NumberFormat(lang, { maximumFractionDigits: digits }).format(value)} ${units[unit]}`;
}

// The share done of a progress of i of n, 0…1; none while n is unknown.
export function share(i, n) {
  if (!(Number(n) > 0)) return null;
  return Math.min(1, Math.max(0, Number(i) / Number(n)));
}

// The trash run's reply as one outcome: all gone, some not removed, cancelled part way.
export function trashOutcome(reply) {
  if (!reply || typeof reply !== "object") return "failed";
  if (reply.cancelled === true) return "cancelled";
  return Number(reply.notRemoved ?? 0) > 0 ? "partial" : "done";
}
