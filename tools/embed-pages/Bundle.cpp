/*
 * Turns a page's module texts into the text of one or two classic scripts by rewriting lines
 * rather than parsing the language. ModuleReader takes each text apart into a Parsed, checkImports
 * then compares the parsed modules with each other, and firstModules decides which go into the
 * first script. Each module is written by factory as a function kept under its name, and kRegistry
 * holds the script code that runs such a function on demand. Parsing and checking must both come
 * before any script text is put together, because the split and the factories rely on imports that
 * are known to resolve.
 */
#include "tools/embed-pages/Bundle.h"

#include <algorithm>
#include <vector>

namespace embed {
namespace {

bool isNameStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '$'; }
bool isNameChar(char c) { return isNameStart(c) || (c >= '0' && c <= '9'); }

bool isName(const std::string& text) {
    // The empty test is needed because all_of is true for an empty range; isNameStart is what
    // refuses a leading digit.
    return !text.empty() && isNameStart(text[0]) && std::all_of(text.begin(), text.end(), isNameChar);
}

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    // Past this line a last non-blank character exists too, so the length below cannot wrap. For "
    // a b\n" first is 1 and last is 3, giving "a b".
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// The names of a "a, b," list; empty when one is not a plain name.
std::vector<std::string> nameList(const std::string& list) {
    std::vector<std::string> names;
    std::size_t at = 0;
    // Using <= lets the piece after a trailing comma be read as empty and dropped. "a, b," has
    // size 5: pieces start at 0, 2 and 5, then at becomes 6 and the loop ends.
    while (at <= list.size()) {
        const auto comma = std::min(list.find(',', at), list.size());
        const std::string name = trimmed(list.substr(at, comma - at));
        // One bad piece, such as "a as b", empties the whole result. Callers treat an empty list
        // as a failure, so braces with nothing between them are refused the same way.
        if (!name.empty() && !isName(name)) return {};
        if (!name.empty()) names.push_back(name);
        at = comma + 1;
    }
    return names;
}

// The body without what only a reader needs: whole-line comments, indentation and empty lines,
// except inside a template literal that runs over several lines (told by the count of backticks,
// which no string of the modules holds alone).
std::string compacted(const std::string& body) {
    std::string out;
    bool inTemplate = false;
    std::size_t at = 0;
    while (at < body.size()) {
        const auto end = body.find('\n', at);
        const std::size_t next = end == std::string::npos ? body.size() : end + 1;
        const std::string line = body.substr(at, next - at);
        at = next;
        // A last line of blanks without a newline finds npos; min turns that into the line's size,
        // so substr gives an empty text instead of throwing.
        const std::string text = inTemplate ? line : line.substr(std::min(line.find_first_not_of(" \t"), line.size()));
        // Skipped lines do not reach the backtick count below, so a lone backtick in a whole-line
        // comment cannot switch the template state.
        if (!inTemplate && (text.starts_with("//") || text == "\n" || text.empty())) continue;
        out += text;
        // An odd count means the line ends in the other state than it began. A line that closes
        // one template and holds a complete second one has 3 backticks and leaves the template.
        if (std::count(line.begin(), line.end(), '`') % 2 == 1) inTemplate = !inTemplate;
    }
    return out;
}

struct Import {
    // Keeps the "#" but not the quotes, so it matches the keys of the module map directly.
    std::string from;
    std::vector<std::string> names;
};

// One module taken apart: what it imports and exports, and its text without those keywords.
struct Parsed {
    std::vector<Import> imports;
    std::vector<std::string> functions;  // exported functions: ready before the module runs
    std::vector<std::string> constants;  // exported constants and passed-on imports: ready after it
    std::vector<std::string> dynamic;    // the modules it asks for with import()
    std::string body;
};

// Reads one module line by line and is good for a single read(). It holds references to the name
// and the code, so both must outlive it.
class ModuleReader {
  public:
    ModuleReader(const std::string& name, const std::string& code) : name_(name), code_(code) {}

    Parsed read() {
        while (at_ < code_.size()) {
            const auto end = code_.find('\n', at_);
            const std::size_t next = end == std::string::npos ? code_.size() : end + 1;
            std::string line = code_.substr(at_, next - at_);
            at_ = next;
            // Only column 0 counts: an indented line goes to the body. A line starting with
            // import( is an expression and stays in the body for dynamicImports.
            if (line.starts_with("import") && !line.starts_with("import(")) {
                importStatement(line);
            } else if (line.starts_with("export")) {
                exportStatement(line);
            } else {
                out_.body += line;
            }
        }
        // dynamicImports also fills out_.dynamic, so it has to run before out_ is moved out.
        out_.body = compacted(dynamicImports(out_.body));
        return std::move(out_);
    }

  private:
    [[noreturn]] void fail(const std::string& what) const { throw BundleError(name_ + " " + what); }

    // `import { a, b } from "#x";`, possibly over several lines.
    void importStatement(std::string statement) {
        if (!statement.starts_with("import {")) fail("imports in another form than import { … } from \"#name\";");
        // Takes further lines from the shared position until the brace closes. If the code ends
        // first, close stays npos, the name list comes out empty and the check below fails.
        while (statement.find('}') == std::string::npos && at_ < code_.size()) {
            const auto end = code_.find('\n', at_);
            const std::size_t next = end == std::string::npos ? code_.size() : end + 1;
            statement += code_.substr(at_, next - at_);
            at_ = next;
        }
        const auto close = statement.find('}');
        const std::string rest = close == std::string::npos ? "" : trimmed(statement.substr(close + 1));
        const std::vector<std::string> names = nameList(statement.substr(8, close == std::string::npos ? 0 : close - 8));
        if (names.empty() || !rest.starts_with("from \"#") || !rest.ends_with("\";"))
            fail("has an import that is not import { a, b } from \"#name\";");
        // For rest = from "#x"; the size is 10: 6 characters precede the name and 2 follow it, so
        // substr(6, 2) gives #x.
        Import taken{rest.substr(6, rest.size() - 8), names};
        std::string list;
        for (const auto& n : names) list += (list.empty() ? "" : ", ") + n;
        // The import becomes an ordinary statement in its old place: it runs the other module if
        // needed and copies the named values at that moment. Values not yet in the exports object
        // would be undefined here, which is why checkImports restricts cycles.
        out_.body += "const { " + list + " } = __pageModule(\"" + taken.from + "\");\n";
        out_.imports.push_back(std::move(taken));
    }

    std::string nameAt(const std::string& line, std::size_t at) const {
        std::size_t end = at;
        while (end < line.size() && isNameChar(line[end])) ++end;
        const std::string name = line.substr(at, end - at);
        // The name is empty when the export starts with another character, so "export const { a }
        // = b" fails here.
        if (!isName(name)) fail("exports something that is not a plain name: " + trimmed(line));
        return name;
    }

    void exportStatement(const std::string& line) {
        for (const char* kind : {"export function ", "export async function "}) {
            if (line.starts_with(kind)) {
                out_.functions.push_back(nameAt(line, std::string(kind).size()));
                // Cuts "export " (7 characters) and leaves a plain declaration; the function's
                // following lines reach the body through read().
                out_.body += line.substr(7);
                return;
            }
        }
        if (line.starts_with("export const ")) {
            out_.constants.push_back(nameAt(line, 13));
            out_.body += line.substr(7);
            return;
        }
        const std::string statement = trimmed(line);
        if (statement.starts_with("export {") && statement.ends_with("};")) {
            // "export {" and "};" take 10 characters, which cannot overlap, so the subtraction
            // cannot wrap. The list has to end on its own line, as no further lines are fetched
            // here.
            const auto names = nameList(statement.substr(8, statement.size() - 10));
            if (names.empty()) fail("has an export list that is not export { a, b };");
            // Listed names count as constants even when they are functions, because nothing here
            // tells which they are. A function that must cross a cycle therefore needs the export
            // function form.
            out_.constants.insert(out_.constants.end(), names.begin(), names.end());
            out_.body += "\n";
            return;
        }
        fail("exports in another form than export function, export async function, export const or export { … };");
    }

    // import("#x") as the bundle's own promise of that module.
    std::string dynamicImports(const std::string& body) {
        std::string out;
        std::size_t at = 0;
        for (auto found = body.find("import"); found != std::string::npos; found = body.find("import", at)) {
            out += body.substr(at, found - at);
            at = found + 6;
            // The word is the tail of a longer name, as in reimport(, so it is copied unchanged.
            if (found > 0 && isNameChar(body[found - 1])) {
                out += "import";
                continue;
            }
            if (!body.compare(at, 3, "(\"#")) {
                const auto close = body.find("\")", at + 3);
                if (close == std::string::npos) fail("has an import( without its end");
                // In import("#x") at is 6 and close is 10, so substr(8, 2) gives #x. at stays on
                // the bracket, so the argument is copied as it stands behind __pageImport.
                out_.dynamic.push_back(body.substr(at + 2, close - at - 2));
                out += "__pageImport";
                continue;
            }
            if (at < body.size() && body[at] == '(') fail("asks for a module in another form than import(\"#name\")");
            out += "import";
        }
        return out + body.substr(at);
    }

    const std::string& name_;
    const std::string& code_;
    // Start of the next unread line, shared by read() and importStatement(), so a statement over
    // several lines is not read twice.
    std::size_t at_ = 0;
    Parsed out_;
};

bool contains(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

// The modules `from` reaches through its static imports.
std::set<std::string> reachedFrom(const std::map<std::string, Parsed>& modules, const std::string& from) {
    std::set<std::string> seen;
    std::vector<std::string> open{from};
    while (!open.empty()) {
        const std::string name = open.back();
        open.pop_back();
        const auto it = modules.find(name);
        if (it == modules.end()) continue;
        for (const auto& taken : it->second.imports)
            if (seen.insert(taken.from).second) open.push_back(taken.from);
    }
    return seen;
}

// Every imported name is exported by its module, and a constant is never imported across a cycle
// (its module may not have run to its end when the importer runs).
void checkImports(const std::map<std::string, Parsed>& modules) {
    for (const auto& [name, parsed] : modules) {
        for (const auto& taken : parsed.imports) {
            const auto it = modules.find(taken.from);
            if (it == modules.end()) throw BundleError(name + " imports " + taken.from + ", which is not in this page");
            const Parsed& from = it->second;
            // import() does not count towards a cycle, since it hands out a promise instead of
            // values at once.
            const bool cycle = reachedFrom(modules, taken.from).count(name) > 0;
            for (const auto& n : taken.names) {
                if (contains(from.functions, n)) continue;
                if (!contains(from.constants, n))
                    throw BundleError(name + " imports " + n + ", which " + taken.from + " does not export");
                if (cycle)
                    throw BundleError(name + " imports the constant " + n + " from " + taken.from +
                                      ", which imports " + name + " back: only functions may cross a cycle");
            }
        }
    }
}

// The modules `roots` reach through their static imports, the roots included.
std::set<std::string> staticClosure(const std::map<std::string, Parsed>& modules, const std::vector<std::string>& roots) {
    std::set<std::string> seen;
    for (const auto& root : roots) {
        // A root already seen was reached from an earlier root, whose whole closure is in the set,
        // so it needs no second walk.
        if (!modules.count(root) || !seen.insert(root).second) continue;
        for (const auto& name : reachedFrom(modules, root)) seen.insert(name);
    }
    return seen;
}

// The modules of the first script: what the entries reach through static imports and through
// import() of modules outside the app, and what the app imports statically.
std::set<std::string> firstModules(const std::map<std::string, Parsed>& modules, const std::vector<std::string>& entries,
                                   const std::string& app) {
    const std::set<std::string> ofApp = staticClosure(modules, {app});
    std::set<std::string> seen;
    std::vector<std::string> open = entries;
    while (!open.empty()) {
        const std::string name = open.back();
        open.pop_back();
        const auto it = modules.find(name);
        if (it == modules.end() || !seen.insert(name).second) continue;
        // Static imports are followed for each module taken, so a module of the first script never
        // statically needs one that has yet to arrive.
        for (const auto& taken : it->second.imports) open.push_back(taken.from);
        // If an entry asks for the app with import() and the app asks for #x the same way, the app
        // is taken but #x is left for the later script, unless another path reaches it.
        if (!ofApp.count(name)) open.insert(open.end(), it->second.dynamic.begin(), it->second.dynamic.end());
    }
    return seen;
}

// Functions are exported ahead of the body because declarations are hoisted, so a module importing
// back in a cycle finds them. Constants follow the body, since reading a const before its line has
// run throws. Entries are async so that they may await at their top level.
std::string factory(const std::string& name, const Parsed& parsed, bool entry) {
    std::string script = "__pageFactories.set(\"" + name + "\", " + (entry ? "async " : "") + "(__pageOut) => {\n";
    for (const auto& f : parsed.functions) script += "__pageOut." + f + " = " + f + ";\n";
    script += parsed.body;
    // Without the newline, a body ending in a comment would swallow the first assignment after it.
    if (!script.ends_with("\n")) script += "\n";
    for (const auto& c : parsed.constants) script += "__pageOut." + c + " = " + c + ";\n";
    return script + "});\n";
}

// Opens the function that bundleModules closes at the end of the first script. The exports object
// is stored before its factory runs, so a cyclic import gets the partly filled object instead of
// starting the module again.
constexpr const char* kRegistry =
    "(() => {\n\"use strict\";\n"
    "const __pageFactories = new Map();\n"
    "const __pageExports = new Map();\n"
    "function __pageModule(name) {\n"
    "  let exports = __pageExports.get(name);\n"
    "  if (exports !== undefined) return exports;\n"
    "  const factory = __pageFactories.get(name);\n"
    "  if (factory === undefined) throw new TypeError(`${name} is no module of this page`);\n"
    "  exports = {};\n"
    "  __pageExports.set(name, exports);\n"
    "  factory(exports);\n"
    "  return exports;\n"
    "}\n";

// Going through then() delays the module's run and turns an exception from it into a rejected
// promise, as import() does.
constexpr const char* kImportNow = "const __pageImport = (name) => Promise.resolve().then(() => __pageModule(name));\n";

// The later script is asked for once, when a module that is not here yet is imported; it hands
// its modules in through __pageLaterModules, and its arrival is the page's mark "page:later". A failed request is asked for again by the next
// import.
constexpr const char* kImportLater =
    "let __pageLater = null;\n"
    "function __pageRest() {\n"
    "  if (__pageLater === null) __pageLater = new Promise((resolve, reject) => {\n"
    "    const script = document.createElement(\"script\");\n"
    "    script.src = __pageLaterAddress;\n"
    "    script.onload = () => {\n"
    "      performance.mark(\"page:later\");\n"
    "      resolve();\n"
    "    };\n"
    "    script.onerror = () => {\n"
    "      __pageLater = null;\n"
    "      script.remove();\n"
    "      reject(new TypeError(`${__pageLaterAddress} did not load`));\n"
    "    };\n"
    "    document.head.append(script);\n"
    "  });\n"
    "  return __pageLater;\n"
    "}\n"
    "const __pageImport = (name) => __pageFactories.has(name) ? Promise.resolve().then(() => __pageModule(name))\n"
    "  : __pageRest().then(() => __pageModule(name));\n"
    "Object.defineProperty(globalThis, \"__pageLaterModules\", { value: (add) => add(__pageFactories, __pageModule, __pageImport) });\n";

}  // namespace

PageScripts bundleModules(const std::map<std::string, std::string>& codes, const std::set<std::string>& names,
                          const std::string& app, const std::string& laterAddress) {
    std::map<std::string, Parsed> modules;
    // at() throws std::out_of_range, not BundleError, for a name without a text. The reader's
    // references point into names and codes, which outlive it.
    for (const auto& name : names) modules[name] = ModuleReader(name, codes.at(name)).read();
    checkImports(modules);
    std::set<std::string> imported;
    for (const auto& [name, parsed] : modules) {
        for (const auto& taken : parsed.imports) imported.insert(taken.from);
        // Modules asked for by import() count as imported too, so they wait for that call instead
        // of being started as entries.
        imported.insert(parsed.dynamic.begin(), parsed.dynamic.end());
    }
    std::vector<std::string> entries;
    for (const auto& name : names)
        if (!imported.count(name)) entries.push_back(name);
    const std::set<std::string> first = firstModules(modules, entries, app);

    PageScripts scripts;
    // Entries are all in the first set, so no later module needs an async factory.
    for (const auto& [name, parsed] : modules)
        if (!first.count(name)) scripts.later += factory(name, parsed, false);
    scripts.first = kRegistry;
    if (scripts.later.empty()) {
        scripts.first += kImportNow;
    } else {
        // The address is written between quotes unescaped, so it must hold no quote, backslash or
        // line break.
        scripts.first += "const __pageLaterAddress = \"" + laterAddress + "\";\n" + kImportLater;
        // The parameters bear the names the first script uses for the same things, so factory text
        // works unchanged in either script.
        scripts.later = "__pageLaterModules((__pageFactories, __pageModule, __pageImport) => {\n\"use strict\";\n" +
                        scripts.later + "});\n";
    }
    for (const auto& [name, parsed] : modules)
        if (first.count(name)) scripts.first += factory(name, parsed, !imported.count(name));
    // Starts come after all factories of this script are registered, because a starting module
    // asks for its imports at once.
    for (const auto& name : entries) scripts.first += "__pageModule(\"" + name + "\");\n";
    scripts.first += "})();\n";
    return scripts;
}

}  // namespace embed
