#pragma once

// The page's modules as two classic scripts. A module fetched by the browser costs a request, an
// import map entry and a step of the module graph each; a bundle is read and compiled at once.
// Each module becomes a function that fills its exports object and runs the first time it is
// asked for (an import statement at its top, an import() as a promise); the modules no other
// module imports are started at the end, in name order. Whole-line comments and indentation are
// left out: the document's bytes are most of a page's load.
//
// The first script goes into the page: the modules that lead to the window's app (through static
// imports and import()) and what the app imports statically. The modules the app reaches only
// through import() (the views other than the first one) are the later script, which the page
// asks for at `laterAddress` when it first needs one of them: an import() of such a module waits
// for it. So what the first view does not need is neither transferred nor parsed before it is
// drawn.
//
// The modules keep to a small form, which the bundler checks: imports only as
// `import { a, b } from "#name";` at the start of a line, exports only as `export function`,
// `export async function`, `export const` or `export { a };` at the start of a line, dynamic
// imports as `import("#name")`. Exported functions are in the exports object before the module's
// own imports run, constants after its body: so only functions may be imported across a cycle of
// imports. A module that awaits at its top level must be one that no other module imports.

#include <map>
#include <set>
#include <stdexcept>
#include <string>

namespace embed {

struct BundleError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct PageScripts {
    std::string first;
    std::string later;  // empty when the app asks for no module after its start
};

// The scripts of the modules named in `names` for the window whose app is `app`; `codes` maps
// every import name to its module's text. Throws BundleError naming the module and what it breaks.
PageScripts bundleModules(const std::map<std::string, std::string>& codes, const std::set<std::string>& names,
                          const std::string& app, const std::string& laterAddress);

}  // namespace embed
