// The tables of the fleet, vehicle and tools views: a header whose columns sort when clicked,
// rows that open something when clicked (or with Enter), and for long lists only the rows in
// sight drawn, so that ten thousand rows never freeze the page.
import { h } from "#dom";
import { windowRange } from "#tableModel";
import { SET_ASIDE_KEYS } from "#vehicleModel";

const ROW_HEIGHT = 33;
const WINDOWED_FROM = 150;

// columns: [{ key, label, cell(row) → text | node, sortable, numeric, nowrap }]; sort: { key, dir } or
// null; onSort(key) when a sortable header is clicked; onRow(row) makes the rows clickable;
// rowClass(row) adds classes; rowData(row) adds data attributes.
export function dataTable(app, { name, columns, rows, sort = null, onSort, onRow, rowClass, rowData, label }) {
  const head = h("thead", {}, h("tr", {}, columns.map((col) => headerCell(app, col, sort, onSort))));
  const body = h("tbody", {});
  const table = h("table", { class: "grid", attrs: { "aria-label": label, "aria-rowcount": rows.length + 1 } }, head, body);
  const wrap = h("div", { class: "table-wrap", data: { table: name, rows: rows.length } }, table);
  const drawRow = (row) => {
    const tr = h("tr", {
      class: [onRow ? "clickable" : "", rowClass?.(row) ?? ""].join(" ").trim() || undefined,
      attrs: onRow ? { tabindex: "0" } : {},
      data: rowData?.(row) ?? {},
      on: onRow ? {
        click: () => onRow(row),
        keydown: (e) => { if (e.key === "Enter") { e.preventDefault(); onRow(row); } },
      } : {},
    }, columns.map((col) => {
      const value = col.cell(row);
      return h("td", { class: col.numeric ? "num" : col.nowrap ? "nowrap" : undefined }, value instanceof Node ? value : h("span", { text: value ?? "" }));
    }));
    return tr;
  };
  if (rows.length < WINDOWED_FROM) {
    body.append(...rows.map(drawRow));
    return wrap;
  }
  // Only the rows in sight (and a few around them) exist; spacer rows keep the scroll height.
  wrap.classList.add("windowed");
  const spacer = (height) => h("tr", { class: "spacer", attrs: { "aria-hidden": "true" } },
    h("td", { attrs: { colspan: columns.length, style: `height:${height}px` } }));
  let shown = "";
  const draw = () => {
    const { first, last } = windowRange(wrap.scrollTop, wrap.clientHeight || 480, ROW_HEIGHT, rows.length);
    const key = `${first}-${last}`;
    if (key === shown) return;
    shown = key;
    body.replaceChildren(spacer(first * ROW_HEIGHT), ...rows.slice(first, last).map(drawRow),
      spacer((rows.length - last) * ROW_HEIGHT));
  };
  let pending = false;
  wrap.addEventListener("scroll", () => {
    if (pending) return;
    pending = true;
    requestAnimationFrame(() => { pending = false; draw(); });
  }, { passive: true });
  draw();
  return wrap;
}

function headerCell(app, col, sort, onSort) {
  const dir = sort && sort.key === col.key ? sort.dir : 0;
  const ariaSort = dir === 1 ? "ascending" : dir === -1 ? "descending" : false;
  if (!col.sortable || !onSort) return h("th", { class: col.numeric ? "num" : undefined, attrs: { scope: "col" }, text: col.label });
  return h("th", { class: col.numeric ? "num" : undefined, attrs: { scope: "col", "aria-sort": ariaSort } },
    h("button", {
      class: "sort", attrs: { type: "button" }, data: { sort: col.key, focus: `sort-${col.key}` },
      on: { click: () => onSort(col.key) },
    }, h("span", { text: col.label }), h("span", { class: "arrow", attrs: { "aria-hidden": "true" }, text: dir === 1 ? "▲" : dir === -1 ? "▼" : "" })));
}

// Small tiles of counts: [{ key, label, value, tone }].
export function tiles(items) {
  return h("div", { class: "tiles" }, items.filter(Boolean).map((item) =>
    h("div", { class: `tile${item.tone ? ` ${item.tone}` : ""}`, data: { tile: item.key } },
      h("span", { class: "tile-value", text: item.value }), h("span", { class: "tile-label", text: item.label }))));
}

// A banner of facts the page must not keep quiet about (not searched, cut short, unreadable);
// `after` is drawn below its lines (the folders it counts).
export function factsBanner(app, { name, tone = "warn", lines, after = null }) {
  const shown = lines.filter(Boolean);
  if (shown.length === 0) return null;
  return h("div", { class: `banner ${tone}`, attrs: { role: "status" }, data: { banner: name } },
    h("div", { class: "banner-text" }, h("ul", { class: "banner-lines" }, shown.map((line) => h("li", { text: line }))), after));
}

// The unreadable folders a search's banner counts, one a line, so the user knows which to look
// at; the driver and the vehicle view draw them alike.
export function unreadableFolderList(folders) {
  return pathList(folders, "unreadable-folders");
}

// The unreadable files a fleet overview's banner counts, one a line; "…" when the banner counts
// more than the reply names.
export function unreadableFileList(files, counted = 0) {
  return pathList(files, "unreadable-files", counted);
}

// The files a fleet overview's banner counts as set aside, one a line with its reason (more than
// one download in it, bytes of no record after the download, or changed after the download beside
// the card's or unit's genuine downloads); "…" when it counts more.
export function setAsideFileList(app, files, counted = 0) {
  const named = Array.isArray(files) ? files.filter((f) => typeof f?.path === "string") : [];
  if (named.length === 0) return null;
  const line = (f) => app.t(SET_ASIDE_KEYS[f.reason] ?? "drv.sourceSeveral", f.path);
  const more = counted > named.length ? [h("li", { data: { more: "" }, text: "…" })] : [];
  return h("ul", { class: "muted path", data: { field: "set-aside-files" } }, named.map((f) => h("li", { text: line(f) })), more);
}

function pathList(paths, field, counted = 0) {
  const named = Array.isArray(paths) ? paths.filter((path) => typeof path === "string") : [];
  if (named.length === 0) return null;
  const more = counted > named.length ? [h("li", { data: { more: "" }, text: "…" })] : [];
  return h("ul", { class: "muted path", data: { field } }, named.map((path) => h("li", { text: path })), more);
}

// System folders and other users' homes a whole-drive search may not read: said quietly, apart
// from the banner, since they hold none of the user's downloads.
export function foreignFoldersLine(app, count) {
  if (!(count > 0)) return null;
  return h("p", { class: "muted", data: { field: "folders-foreign" }, text: app.t("drv.foldersForeign", count) });
}
