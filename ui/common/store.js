// One store of the page state with change events. State is replaced, never mutated: set()
// merges a patch into a new object and tells every listener which keys changed.

export function createStore(initial = {}) {
  let state = { ...initial };
  const listeners = new Set();
  return {
    get: () => state,
    set(patch) {
      const changed = Object.keys(patch).filter((k) => !Object.is(state[k], patch[k]));
      if (changed.length === 0) return;
      state = { ...state, ...patch };
      for (const fn of [...listeners]) fn(state, changed);
    },
    // The listener runs after every change; the result removes it.
    on(fn) {
      listeners.add(fn);
      return () => listeners.delete(fn);
    },
  };
}
