// What the dashboard reads from a settings reply before any settings view is there: which asked-for
// fields the program did not store, and whether the update notice shows. Pure functions; the
// settings views' other helpers are #settingsModel.

// The value at a dotted path ("belTexts.fr.intro"); undefined where a step is missing.
export function valueAt(object, path) {
  let at = object;
  for (const step of path.split(".")) {
    if (at === null || typeof at !== "object" || !Object.hasOwn(at, step)) return undefined;
    at = at[step];
  }
  return at;
}

// The fields (dotted paths) whose value in the reply is not the expected one; every field when the
// program says the change was not written (its reply then holds defaults that may match).
export function differingFields(reply, expect) {
  if (reply?.notSaved === true) return Object.keys(expect);
  return Object.keys(expect).filter((path) => {
    const got = valueAt(reply, path);
    return JSON.stringify(got === undefined ? null : got) !== JSON.stringify(expect[path]);
  });
}

// Whether the update notice shows: an update is offered, and it is mandatory or not the
// version the user put off.
export function showsUpdate(update, dismissedVersion) {
  if (!update || update.ok !== true || update.updateAvailable !== true) return false;
  return update.mandatory === true || update.version !== dismissedVersion;
}
