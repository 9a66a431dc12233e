// Builds the C++ source that holds the pages of ui/ as constants, after checking them:
// - template.html: each placeholder only where it belongs, one place for the styles and one for
//   the modules;
// - the modules: every script file of ui/ is named in package.json "imports" under a name
//   beginning with "#", and modules import each other only by those names (in the page they are
//   one script, tools/embed-pages/Bundle.h; for node, package.json maps them); each window's
//   page carries its own modules, without the other window's app and what only that app imports,
//   and the modules its app asks for only with import() are a file the page asks for later;
// - css/*.css become the page's style sheet, in file name order, without the other window's own;
// - the text table: i18n/start.json (29 languages with their names and the start texts) and the
//   texts of the views, one i18n/<code>.json per language that has them, merged into the one
//   table of the page. Every view key holds a "."; a value is a text or a plural object
//   ({"one":…,"other":…}); German has every key, no language has a key German lacks, and each
//   text carries the placeholders of its German text; every key the page uses is in German. Each
//   language is written whole, as the part a page in another language carries, and as the first
//   part of the dashboard's page (the view texts its first script and markup name) with the rest
//   as a file the page asks for.
// A failed check ends the tool with "page check: <what>" and status 1.
// Run as: embed-pages <ui folder> <generated .cpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/embed-pages/Bundle.h"
#include "tools/embed-pages/Json.h"

namespace {

namespace fs = std::filesystem;
using embed::Value;

const char* const kPlaceholders[] = {"__LANG__", "__THEME__", "__I18N__", "__CHOSEN__", "__ASKSTATS__"};
const std::set<std::string> kPluralForms = {"zero", "one", "two", "few", "many", "other"};

struct CheckFailed : std::runtime_error {
    using std::runtime_error::runtime_error;
};

[[noreturn]] void fail(const std::string& what) { throw CheckFailed(what); }

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) fail("cannot read " + path.string());
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

Value parsed(const std::string& text, const std::string& where) {
    std::string error;
    auto value = embed::parseJson(text, error);
    if (!value) fail(where + ": " + error);
    return std::move(*value);
}

bool contains(const std::string& text, const std::string& needle) { return text.find(needle) != std::string::npos; }

std::size_t countOf(const std::string& text, const std::string& needle) {
    std::size_t n = 0;
    for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size())) ++n;
    return n;
}

std::string lowered(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

bool isWordChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

bool isKeyChar(char c) { return isWordChar(c) || c == '.'; }

void checkNoPlaceholders(const std::string& text, const std::string& where) {
    for (const char* p : kPlaceholders)
        if (contains(text, p)) fail(where + " holds the placeholder " + p);
}

// The sorted, distinct "{n}" placeholders of a text, joined by ";".
std::string placeholdersOf(const std::string& text) {
    std::set<std::string> found;
    for (std::size_t i = 0; i + 2 < text.size(); ++i)
        if (text[i] == '{' && text[i + 1] >= '0' && text[i + 1] <= '9' && text[i + 2] == '}')
            found.insert(text.substr(i, 3));
    std::string joined;
    for (const auto& p : found) joined += (joined.empty() ? "" : ";") + p;
    return joined;
}

// The template: the theme right after the language in the html start tag, the script values
// once each, the styles' and the modules' places once.
void checkTemplate(const std::string& page) {
    if (!contains(page, "<html lang=\"__LANG__\"__THEME__>"))
        fail("template.html must begin its html tag with lang=\"__LANG__\"__THEME__");
    for (const char* p : {"__THEME__", "__I18N__", "__CHOSEN__", "__ASKSTATS__"}) {
        const auto n = countOf(page, p);
        if (n != 1) fail(std::string("template.html holds ") + p + " " + std::to_string(n) + " times, once wanted");
    }
    const auto n = countOf(page, "__LANG__");
    if (n != 2)
        fail("template.html holds __LANG__ " + std::to_string(n) + " times: the html tag and the start values only");
    for (const char* marker : {"<!--@MODULES@-->", "<!--@STYLES@-->"})
        if (countOf(page, marker) != 1) fail(std::string("template.html needs one ") + marker + " marker");
}

// The style sheet: css/*.css in file name order, without `skipped`.
std::string styleSheet(const fs::path& ui, const std::string& skipped) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(ui / "css", ec))
        if (entry.path().extension() == ".css") names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    std::string styles;
    for (const auto& name : names) {
        if (name == skipped) continue;
        const std::string css = readFile(ui / "css" / name);
        if (contains(lowered(css), "</style")) fail("css/" + name + " holds </style");
        checkNoPlaceholders(css, "css/" + name);
        styles += css;
    }
    return styles;
}

struct Module {
    std::string name;
    std::string file;  // relative to ui/
};

bool isImportName(const std::string& name) {
    return name.size() > 1 && name[0] == '#' &&
           std::all_of(name.begin() + 1, name.end(), [](char c) { return isWordChar(c) && c != '_'; });
}

bool isScriptPath(const std::string& file) {
    const std::string ext = file.ends_with(".mjs") ? ".mjs" : ".js";
    if (!file.starts_with("./") || !file.ends_with(ext) || file.size() <= 2 + ext.size()) return false;
    return std::all_of(file.begin() + 2, file.end() - static_cast<long>(ext.size()),
                       [](char c) { return isWordChar(c) || c == '/'; });
}

// The modules by their import names, in name order.
std::vector<Module> modulesOf(const std::string& packageText) {
    const Value package = parsed(packageText, "package.json");
    const Value* imports = package.member("imports");
    if (imports == nullptr || imports->kind != Value::Kind::object) fail("package.json: no \"imports\" object");
    std::vector<Module> modules;
    for (const auto& [name, file] : imports->members) {
        if (!isImportName(name)) fail("package.json: the import name " + name + " must be # and letters or digits");
        const std::string path = embed::writeJson(file);
        if (file.kind != Value::Kind::string || !isScriptPath(path))
            fail("package.json: " + name + " must name a ./ script file of ui/");
        modules.push_back({name, path.substr(2)});
    }
    return modules;
}

void checkEveryScriptNamed(const fs::path& ui, const std::vector<Module>& modules) {
    std::set<std::string> named;
    for (const auto& m : modules) named.insert(m.file);
    std::vector<std::string> onDisk;
    std::error_code ec;
    for (const auto& entry : fs::recursive_directory_iterator(ui, ec)) {
        const auto ext = entry.path().extension();
        if (entry.is_regular_file() && (ext == ".js" || ext == ".mjs"))
            onDisk.push_back(entry.path().lexically_relative(ui).generic_string());
    }
    std::sort(onDisk.begin(), onDisk.end());
    for (const auto& file : onDisk)
        if (!named.count(file)) fail(file + " has no import name in package.json");
}

std::size_t skipSpace(const std::string& text, std::size_t at) {
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\r' || text[at] == '\n')) ++at;
    return at;
}

// What a module imports: the quoted text after "from" or "import" (with an optional "(" for a
// dynamic import), scanned left to right without overlaps.
std::vector<std::string> importSpecifiers(const std::string& code) {
    std::vector<std::string> specs;
    std::size_t at = 0;
    while (at < code.size()) {
        std::size_t j = code.compare(at, 4, "from") == 0 ? at + 4 : code.compare(at, 6, "import") == 0 ? at + 6 : 0;
        if (j != 0) {
            j = skipSpace(code, j);
            if (j < code.size() && code[j] == '(') j = skipSpace(code, j + 1);
            const auto close = j < code.size() && code[j] == '"' ? code.find('"', j + 1) : std::string::npos;
            if (close != std::string::npos) {
                specs.push_back(code.substr(j + 1, close - j - 1));
                at = close + 1;
                continue;
            }
        }
        ++at;
    }
    return specs;
}

// The end of a quoted key starting at the quote at `at`: the closing quote's position, 0 when
// no key of key characters follows.
std::size_t quotedKeyEnd(const std::string& text, std::size_t at) {
    if (at >= text.size() || text[at] != '"') return 0;
    std::size_t j = at + 1;
    while (j < text.size() && isKeyChar(text[j])) ++j;
    return j > at + 1 && j < text.size() && text[j] == '"' ? j : 0;
}

// Every key the page uses, as t("key") or tp("key", …) in its scripts or data-t="key" in its
// markup, in the order of first use.
std::vector<std::string> keysUsed(const std::string& code) {
    std::vector<std::string> keys;
    std::set<std::string> seen;
    std::size_t at = 0;
    while (at < code.size()) {
        std::size_t open = 0;
        const char c = code[at];
        if (!isWordChar(c) && c != '$' && at + 1 < code.size() && code[at + 1] == 't') {
            std::size_t j = at + 2;
            if (j < code.size() && code[j] == 'p') ++j;
            if (j < code.size() && code[j] == '(') open = j + 1;
        } else if (code.compare(at, 7, "data-t=") == 0) {
            open = at + 7;
        }
        const std::size_t close = open != 0 ? quotedKeyEnd(code, open) : 0;
        if (close == 0) {
            ++at;
            continue;
        }
        const std::string key = code.substr(open + 1, close - open - 1);
        if (seen.insert(key).second) keys.push_back(key);
        at = close + 1;
    }
    return keys;
}

bool isViewKey(const std::string& key) {
    const auto dot = key.find('.');
    return dot != std::string::npos && dot > 0 && dot + 1 < key.size() && std::all_of(key.begin(), key.end(), isKeyChar);
}

// The texts of one value: a text itself, or each form of a plural, in form order.
std::vector<std::string> formsOf(const std::string& where, const std::string& key, const Value& value) {
    if (value.kind == Value::Kind::string) return {value.text};
    if (value.kind != Value::Kind::object) fail(where + ": " + key + " is neither a text nor a plural");
    if (value.member("other") == nullptr) fail(where + ": the plural " + key + " has no \"other\"");
    std::vector<std::string> forms;
    for (const auto& [form, text] : value.members) {
        if (!kPluralForms.count(form)) fail(where + ": " + key + " has the plural form " + form);
        forms.push_back(embed::writeJson(text));
    }
    return forms;
}

// Placeholders as German has them: the same set for a text, a part of German's "other" for
// each plural form ("one" may spell out its number).
void checkPlaceholders(const std::string& where, const std::string& key, const Value& value,
                       const std::vector<std::string>& forms, const Value& germanValue) {
    if (value.kind == Value::Kind::string) {
        const std::string mine = placeholdersOf(value.text);
        const std::string theirs = placeholdersOf(embed::writeJson(germanValue));
        if (mine != theirs)
            fail(where + ": " + key + " has the placeholders '" + mine + "', German '" + theirs + "'");
        return;
    }
    const Value* other = germanValue.member("other");
    const std::string theirs = ";" + placeholdersOf(other ? embed::writeJson(*other) : "") + ";";
    for (const auto& form : forms)
        for (std::size_t i = 0; i + 2 < form.size(); ++i)
            if (form[i] == '{' && form[i + 1] >= '0' && form[i + 1] <= '9' && form[i + 2] == '}' &&
                !contains(theirs, ";" + form.substr(i, 3) + ";"))
                fail(where + ": a plural form of " + key + " holds " + form.substr(i, 3) + ", German does not");
}

// The view texts of one language file, checked against German (none: German itself).
void checkViewTexts(const std::string& code, const Value& texts, const Value* german) {
    const std::string where = "i18n/" + code + ".json";
    if (texts.kind != Value::Kind::object) fail(where + ": the view texts must be one object");
    for (const auto& [key, value] : texts.members) {
        if (!isViewKey(key)) fail(where + ": the key " + key + " is not a view key (view.name)");
        const Value* germanValue = german ? german->member(key) : nullptr;
        if (german && germanValue == nullptr) fail(where + ": " + key + " has no German text");
        if (germanValue && germanValue->kind != value.kind)
            fail(where + ": " + key + " is a " + value.typeName() + ", German a " + germanValue->typeName());
        const auto forms = formsOf(where, key, value);
        if (germanValue) checkPlaceholders(where, key, value, forms, *germanValue);
    }
}

// The start table: 29 languages in the picker's order, each with its name and start texts.
std::vector<std::string> checkStartTable(const Value& table, const std::string& text) {
    const Value* order = table.member("order");
    if (order == nullptr || order->kind != Value::Kind::array) fail("i18n/start.json: no \"order\" list");
    if (order->items.size() != 29)
        fail("i18n/start.json lists " + std::to_string(order->items.size()) + " languages, 29 wanted");
    checkNoPlaceholders(text, "i18n/start.json");
    std::vector<std::string> codes;
    const Value* langs = table.member("langs");
    for (const auto& item : order->items) {
        const std::string code = embed::writeJson(item);
        codes.push_back(code);
        const Value* lang = langs ? langs->member(code) : nullptr;
        if (lang == nullptr || lang->member("name") == nullptr)
            fail("i18n/start.json: language " + code + " has no name");
        const Value* start = lang->member("s");
        if (start == nullptr || start->kind != Value::Kind::object)
            fail("i18n/start.json: language " + code + " has no texts");
    }
    return codes;
}

// The text table of the page: the start table with each language's view texts merged into its
// start texts (start keys hold no ".", view keys one, so they cannot collide).
Value textTable(const fs::path& ui, const std::string& startText) {
    Value table = parsed(startText, "i18n/start.json");
    const std::vector<std::string> codes = checkStartTable(table, startText);
    if (!fs::exists(ui / "i18n" / "de.json")) fail("i18n/de.json is missing: German holds every view text");
    const Value german = parsed(readFile(ui / "i18n" / "de.json"), "i18n/de.json");
    checkViewTexts("de", german, nullptr);
    std::vector<std::string> tables;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(ui / "i18n", ec))
        if (entry.path().extension() == ".json") tables.push_back(entry.path().filename().string());
    std::sort(tables.begin(), tables.end());
    for (const auto& name : tables) {
        const std::string code = name.substr(0, name.size() - 5);
        if (name != "start.json" && std::find(codes.begin(), codes.end(), code) == codes.end())
            fail("i18n/" + name + " is no language of the picker");
    }
    for (const auto& code : codes) {
        const fs::path file = ui / "i18n" / (code + ".json");
        if (!fs::exists(file)) continue;
        const std::string text = readFile(file);
        checkNoPlaceholders(text, "i18n/" + code + ".json");
        const Value views = code == "de" ? german : parsed(text, "i18n/" + code + ".json");
        if (code != "de") checkViewTexts(code, views, &german);
        if (views.members.empty()) continue;
        auto& start = table.members["langs"].members[code].members["s"].members;
        for (const auto& [key, value] : views.members) start[key] = value;
    }
    return table;
}

// One language of the table as the program hands it out: its whole entry, the part a page in
// another language carries (its name for the picker, marked "part"), and for the dashboard's page
// its first part (the start texts and the view texts its first script uses, with the address of
// the rest) and that rest (the texts of the later views, as one object).
struct TableLanguage {
    std::string code;
    std::string start;
    std::string whole;
    std::string first;
    std::string rest;
};

std::string restPath(const std::string& code) { return "/later/texts/" + code + ".json"; }

Value textValue(const std::string& text) {
    Value value;
    value.kind = Value::Kind::string;
    value.text = text;
    return value;
}

std::vector<TableLanguage> tableLanguages(const Value& table, const std::set<std::string>& firstKeys) {
    std::vector<TableLanguage> out;
    const Value* langs = table.member("langs");
    for (const auto& item : table.member("order")->items) {
        const std::string code = embed::writeJson(item);
        const Value& entry = *langs->member(code);
        Value part;
        part.kind = Value::Kind::object;
        part.members["name"] = *entry.member("name");
        Value mark;
        mark.kind = Value::Kind::boolean;
        mark.text = "true";
        part.members["part"] = mark;
        Value first = entry;
        Value rest;
        rest.kind = Value::Kind::object;
        auto& texts = first.members["s"].members;
        for (auto it = texts.begin(); it != texts.end();) {
            if (isViewKey(it->first) && !firstKeys.count(it->first)) {
                rest.members.insert(*it);
                it = texts.erase(it);
            } else {
                ++it;
            }
        }
        first.members["rest"] = textValue(restPath(code));
        out.push_back({code, embed::writeCompactJson(part), embed::writeCompactJson(entry), embed::writeCompactJson(first),
                       embed::writeCompactJson(rest)});
    }
    return out;
}

// Each window's page carries its own app's modules: the other window's app, and what only it
// imports, stay out (they were a sixth of the modules and parsed for nothing); so does the other
// window's own style sheet. What the app asks for only with import() (the views after the first
// one) is served at the window's later path and asked for after the first view is drawn. The
// dashboard's page carries only the view texts its first script uses; the rest of each language's
// texts is served beside the later code (the finder's page carries them whole).
struct WindowPage {
    const char* function;     // the generated function's window value
    const char* app;          // the import name of the window's app
    const char* otherApp;     // the import name of the other window's app
    const char* otherStyles;  // the other window's own style sheet ("": none)
    const char* laterPath;    // where the page asks for its later modules
    bool textsLater;          // the page carries the texts of its first script only
};
const WindowPage kWindowPages[] = {
    {"StartWindow::dashboard", "#dashboard", "#finder", "finder.css", "/later/dashboard.js", true},
    {"StartWindow::finder", "#finder", "#dashboard", "", "/later/finder.js", false},
};

using ImportGraph = std::map<std::string, std::vector<std::string>>;

// Every name reachable from `roots` through imports, never entering `barred`.
std::set<std::string> reachable(const ImportGraph& graph, std::vector<std::string> roots, const std::string& barred) {
    std::set<std::string> seen;
    while (!roots.empty()) {
        const std::string name = roots.back();
        roots.pop_back();
        if (name == barred || !seen.insert(name).second) continue;
        const auto it = graph.find(name);
        if (it != graph.end()) roots.insert(roots.end(), it->second.begin(), it->second.end());
    }
    return seen;
}

// The modules of the page without `otherApp`: all but what only the other app reaches.
std::set<std::string> pageModules(const ImportGraph& graph, const std::string& otherApp) {
    const std::set<std::string> theirs = graph.count(otherApp) ? reachable(graph, {otherApp}, "") : std::set<std::string>{};
    std::vector<std::string> roots;
    for (const auto& [name, imports] : graph)
        if (!theirs.count(name)) roots.push_back(name);
    return reachable(graph, roots, otherApp);
}

std::string rawText(const std::string& text) { return "R\"ddd_page(" + text + ")ddd_page\""; }

std::string generatedSource(const fs::path& ui) {
    std::string page = readFile(ui / "template.html");
    checkTemplate(page);
    const std::vector<Module> modules = modulesOf(readFile(ui / "package.json"));
    checkEveryScriptNamed(ui, modules);
    std::set<std::string> names;
    for (const auto& m : modules) names.insert(m.name);
    std::string allCode = page;
    std::map<std::string, std::string> codes;
    ImportGraph graph;
    for (const auto& m : modules) {
        const std::string code = readFile(ui / m.file);
        if (contains(lowered(code), "</script") || contains(code, "<!--")) fail(m.file + " holds </script or <!--");
        checkNoPlaceholders(code, m.file);
        for (const auto& spec : importSpecifiers(code)) {
            if (!names.count(spec))
                fail(m.file + " imports \"" + spec + "\", which is no import name of package.json");
            graph[m.name].push_back(spec);
        }
        graph[m.name];
        codes[m.name] = code;
        allCode += code;
    }
    std::vector<std::string> windowPages;
    std::vector<std::pair<std::string, std::string>> laterFiles;  // path, script
    std::string styles;
    std::set<std::string> firstKeys;
    for (const WindowPage& window : kWindowPages) {
        std::string windowPage = page;
        const std::string windowStyles = styleSheet(ui, window.otherStyles);
        styles += windowStyles;
        replaceAll(windowPage, "<!--@STYLES@-->", windowStyles);
        const embed::PageScripts scripts =
            embed::bundleModules(codes, pageModules(graph, window.otherApp), window.app, window.laterPath);
        replaceAll(windowPage, "<!--@MODULES@-->", "<script>\n" + scripts.first + "</script>");
        if (window.textsLater)
            for (const auto& key : keysUsed(windowPage)) firstKeys.insert(key);
        windowPages.push_back(std::move(windowPage));
        if (!scripts.later.empty()) laterFiles.emplace_back(window.laterPath, scripts.later);
    }

    const Value merged = textTable(ui, readFile(ui / "i18n" / "start.json"));
    const std::string table = embed::writeCompactJson(merged);
    const Value* langs = merged.member("langs");
    const Value* germanStart = langs ? langs->member("de") : nullptr;
    const Value* germanTexts = germanStart ? germanStart->member("s") : nullptr;
    for (const auto& key : keysUsed(allCode))
        if (germanTexts == nullptr || germanTexts->member(key) == nullptr) fail("the text key " + key + " is used but has no German text");
    if (contains(allCode + styles, ")ddd_page\"") || contains(table, ")ddd_page\"")) fail("a page holds the closing mark of its constant");

    std::string source = "// Generated from ui/ by tools/embed-pages; do not edit.\n#include \"ddd/app/shell/Pages.h\"\n\n";
    source += "namespace ddd::app {\n\n";
    source += "std::string_view startPageTemplate(StartWindow window) {\n";
    for (std::size_t i = 0; i < windowPages.size(); ++i)
        source += std::string("    if (window == ") + kWindowPages[i].function + ") {\n        static const char text[] = " +
                  rawText(windowPages[i]) + ";\n        return {text, sizeof text - 1};\n    }\n";
    source += "    return {};\n}\n\n";
    const std::vector<TableLanguage> languages = tableLanguages(merged, firstKeys);
    source += "std::span<const PageFile> pageFiles() {\n    static const PageFile files[] = {\n";
    for (const auto& [path, script] : laterFiles)
        source += "        {\"" + path + "\", \"text/javascript; charset=utf-8\",\n         " + rawText(script) + "},\n";
    for (const TableLanguage& l : languages)
        source += "        {\"" + restPath(l.code) + "\", \"application/json; charset=utf-8\",\n         " + rawText(l.rest) + "},\n";
    source += "    };\n    return files;\n}\n\n";
    source += "std::string_view pageTextsOrder() {\n    return " + rawText(embed::writeCompactJson(*merged.member("order"))) +
              ";\n}\n\n";
    source += "std::span<const PageTextsEntry> pageTextsEntries() {\n    static const PageTextsEntry entries[] = {\n";
    for (const TableLanguage& l : languages)
        source += "        {\"" + l.code + "\",\n         " + rawText(l.start) + ",\n         " + rawText(l.whole) + ",\n         " +
                  rawText(l.first) + "},\n";
    source += "    };\n    return entries;\n}\n\n";
    source += "}  // namespace ddd::app\n";
    return source;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: embed-pages <ui folder> <generated .cpp>\n";
        return 2;
    }
    try {
        const std::string source = generatedSource(argv[1]);
        // Written only when it changed, so an unchanged page rebuilds nothing.
        std::ifstream in(argv[2], std::ios::binary);
        std::stringstream old;
        if (in) old << in.rdbuf();
        if (!in || old.str() != source) {
            fs::create_directories(fs::path(argv[2]).parent_path());
            std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
            out << source;
            if (!out.flush()) fail(std::string("cannot write ") + argv[2]);
        }
    } catch (const CheckFailed& e) {
        std::cerr << "page check: " << e.what() << "\n";
        return 1;
    } catch (const embed::BundleError& e) {
        std::cerr << "page check: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
