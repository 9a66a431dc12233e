// Building DOM from view functions. Text only ever goes in as textContent or attribute values;
// nothing here parses markup.

// h("button", { class: "btn", text: "…", attrs: { type: "button" }, data: { action: "x" },
//   on: { click: fn } }, …children). Children may be nodes, strings, arrays, null or false.
// Date and time fields made before they join the document take the browser's own locale
// (en-US on Debian) unless they carry the page's language themselves.
const DATE_TYPES = new Set(["date", "time", "datetime-local", "month", "week"]);

export function h(tag, props = {}, ...children) {
  const el = document.createElement(tag);
  if (tag === "input" && DATE_TYPES.has(props.attrs?.type) && !props.attrs?.lang) el.lang = document.documentElement.lang;
  applyProps(el, props);
  if (tag === "input" && props.attrs?.type === "date") followEmpty(el);
  append(el, children);
  return el;
}

// The browser writes an empty date field's placeholder with its own locale's letters
// ("dd.mm.yyyy" on Debian, whatever the page's language); the page's style sheet shows the
// field's placeholder text instead while it is empty and not being typed in. data-empty says
// which: kept by the field's own events, and by setValue where a script sets the value.
function followEmpty(el) {
  const mark = () => el.toggleAttribute("data-empty", el.value === "");
  for (const type of ["input", "change", "blur"]) el.addEventListener(type, mark);
  mark();
}

// Sets a field's value as a user's entry would leave it.
export function setValue(el, value) {
  el.value = value;
  if (el.type === "date") el.toggleAttribute("data-empty", el.value === "");
}

export function applyProps(el, props) {
  if (props.class) el.className = props.class;
  if (props.text !== undefined) el.textContent = String(props.text);
  for (const [name, value] of Object.entries(props.attrs ?? {})) {
    if (value === false || value === null || value === undefined) continue;
    el.setAttribute(name, value === true ? "" : String(value));
  }
  for (const [name, value] of Object.entries(props.data ?? {}))
    if (value !== undefined && value !== null) el.dataset[name] = String(value);
  for (const [name, value] of Object.entries(props.props ?? {})) el[name] = value;
  for (const [type, fn] of Object.entries(props.on ?? {})) el.addEventListener(type, fn);
  return el;
}

export function append(el, children) {
  for (const child of children.flat(Infinity)) {
    if (child === null || child === undefined || child === false) continue;
    el.append(child instanceof Node ? child : document.createTextNode(String(child)));
  }
  return el;
}

// A <details> whose content is built when it is first opened: a long list of closed disclosures
// costs two elements per row instead of the whole content.
export function lazyDetails(props, summary, build) {
  const el = h("details", props, h("summary", { text: summary }));
  el.addEventListener("toggle", () => {
    if (el.open && el.childElementCount === 1) append(el, [build()]);
  });
  return el;
}

// Replaces the content of a container with a view's nodes and gives the focus back to the
// element with the same data-focus key that had it before (views are rebuilt on every change).
export function mount(container, nodes) {
  const active = document.activeElement;
  const key = active && container.contains(active) ? active.dataset.focus : undefined;
  container.replaceChildren(...[nodes].flat(Infinity).filter(Boolean));
  if (key !== undefined) container.querySelector(`[data-focus="${CSS.escape(key)}"]`)?.focus();
}

// A view rebuilt between a press and its release replaces the control under the pointer: the
// release lands on the new one and no click follows. The gate answers whether a press is under
// way and calls onRelease after the click that follows a release (a task later). A release that
// never comes (the press left the window) opens the gate after HOLD_MS.
const HOLD_MS = 5000;

export function pressGate(onRelease) {
  let pressed = false;
  let timer = 0;
  const release = () => {
    if (!pressed) return;
    pressed = false;
    clearTimeout(timer);
    setTimeout(onRelease, 0);
  };
  document.addEventListener("pointerdown", () => {
    pressed = true;
    clearTimeout(timer);
    timer = setTimeout(release, HOLD_MS);
  }, true);
  document.addEventListener("pointerup", release, true);
  document.addEventListener("pointercancel", release, true);
  return () => pressed;
}

// Updates a list in place by key: existing nodes are kept (with their state) and updated, new
// ones made, missing ones removed, and the order follows the items.
export function keyed(container, items, keyOf, create, update) {
  const old = new Map();
  for (const node of container.children) old.set(node.dataset.key, node);
  let at = container.firstElementChild;
  for (const item of items) {
    const key = String(keyOf(item));
    let node = old.get(key);
    if (node) {
      old.delete(key);
      update?.(node, item);
    } else {
      node = create(item);
      node.dataset.key = key;
    }
    if (node !== at) container.insertBefore(node, at);
    else at = at.nextElementSibling;
  }
  for (const node of old.values()) node.remove();
}
