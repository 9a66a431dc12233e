#pragma once

// The page's modules as one classic script. A module fetched by the browser costs a request, an
// import map entry and a step of the module graph each; the bundle is read and compiled once with
// the document. Each module becomes a function that fills its exports object and runs the first
// time it is asked for (an import statement at its top, an import() as a resolved promise); the
// modules no other module imports are started at the end, in name order. Whole-line comments and
// indentation are left out: the document's bytes are most of a page's load.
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

// The script of the modules named in `names`; `codes` maps every import name to its module's
// text. Throws BundleError naming the module and what it breaks.
std::string bundleModules(const std::map<std::string, std::string>& codes, const std::set<std::string>& names);

}  // namespace embed
