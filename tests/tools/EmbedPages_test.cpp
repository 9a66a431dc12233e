/*
 * Runs the page embedding tool as a separate process on a small folder of pages and checks its
 * exit code, its messages and the C++ source it generates. Each test makes a fresh PageFolder that
 * is valid as it stands, overwrites the files it is about, then calls embed(). The generated
 * source is compared as text and never compiled, so a change to the tool's spacing or line breaks
 * can fail these tests too. The tests cover what goes into which window's page, what is split off
 * for later, how the texts are merged, and which input is refused.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "ddd/platform/Process.h"
#include "tests/support/TempDir.h"

namespace ddd {
namespace {

namespace fs = std::filesystem;

// The 29 languages the tool wants, in the picker's order, which is not alphabetical. The first
// test expects the generated order to begin with ca and cs, as here.
const char* const kCodes[] = {"ca", "cs", "da", "de", "de-CH", "et", "en", "es", "fr", "ga",
                              "hr", "is", "it", "lv", "lb",    "lt", "hu", "mt", "nl", "nb",
                              "pl", "pt", "ro", "sk", "sl",    "fi", "sv", "el", "bg"};

// Writes the start texts for the first codes of the list, so the argument may be at most 29. Each
// language gets a name and one text; startTable(28) leaves out bg, which the tool must refuse.
std::string startTable(int languages) {
    std::string order, langs;
    for (int i = 0; i < languages; ++i) {
        const std::string code = kCodes[i];
        order += (i ? ", \"" : "\"") + code + "\"";
        langs += (i ? ",\n" : "") + std::string("  \"") + code + "\": {\"name\": \"N-" + code +
                 "\", \"s\": {\"loading\": \"L\\u00e4dt " + code + "\"}}";
    }
    return "{\"order\": [" + order + "],\n\"langs\": {\n" + langs + "\n}}\n";
}

// A small page folder that passes every check; each case breaks one thing.
struct PageFolder {
    testing::TempDir dir;
    PageFolder() {
        // The names between double underscores are to stay in the output, where the program fills
        // them in; the two comment markers are where the tool puts the styles and modules.
        write("template.html",
              "<!doctype html>\n<html lang=\"__LANG__\"__THEME__>\n<head><!--@STYLES@--></head>\n"
              "<body data-t=\"nav.title\"><script>start('__LANG__', __I18N__, __CHOSEN__, __ASKSTATS__)</script>\n"
              "<!--@MODULES@--></body></html>\n");
        write("package.json", "{\"imports\": {\"#util\": \"./lib/util.mjs\", \"#app\": \"./app.js\"}}");
        // Uses both text keys of the fixture, nav.title and the plural nav.count, and imports
        // #util, which leaves #app as the module no other one asks for.
        write("app.js", "import { x } from \"#util\";\nexport const title = t(\"nav.title\") + tp(\"nav.count\", x);\n");
        write("lib/util.mjs", "export const x = 1;\n");
        // Written before a.css, so that the order in the page has to come from sorting the names
        // and not from the order of creation.
        write("css/b.css", "p{color:red}\n");
        write("css/a.css", "body{margin:0}\n");
        write("i18n/start.json", startTable(29));
        write("i18n/de.json",
              "{\"nav.title\": \"\\u00dcbersicht\", \"nav.count\": {\"one\": \"{0} Datei\", \"other\": \"{0} Dateien\"}}");
        // The French singular leaves out {0}, which is allowed: a plural form may drop a
        // placeholder that the German text has, but not bring in a new one.
        write("i18n/fr.json", "{\"nav.title\": \"Vue\", \"nav.count\": {\"one\": \"un fichier\", \"other\": \"{0} fichiers\"}}");
    }
    // Const, because the broken-rule cases receive the folder as a const reference and still have
    // to change its files.
    void write(const std::string& name, const std::string& text) const { dir.write(name, text); }

    struct Run {
        int exitCode = -1;
        std::string messages;  // what the tool printed
        std::string source;    // the generated file
    };
    // Can be called after any number of writes, as the tool reads the folder anew on each run.
    Run embed() const {
        const fs::path out = dir.path() / "out" / "PagesData.cpp";
        // With sh -c the first argument after the script is $0, here the tool, followed by the
        // folder and the output file. Passing them as quoted arguments keeps paths with spaces
        // whole, and 2>&1 puts error messages into the captured output.
        const auto run = platform::runAndCapture(
            {"sh", "-c", "\"$0\" \"$1\" \"$2\" 2>&1", DDD_EMBED_PAGES_TOOL, dir.path().string(), out.string()});
        std::ifstream in(out, std::ios::binary);
        std::stringstream text;
        // If the tool wrote no file, the stream is not open and the text stays empty. The
        // broken-rule test relies on this.
        text << in.rdbuf();
        return {run.exitCode, run.output, text.str()};
    }
};

TEST(EmbedPages, MergesTheTextsAndJoinsModulesAndStylesInNameOrder) {
    PageFolder ui;
    const auto run = ui.embed();
    ASSERT_EQ(run.exitCode, 0) << run.messages;
    const std::string& s = run.source;
    // a.css comes before b.css, each closed by its line break, in place of the styles marker.
    EXPECT_NE(s.find("<head>body{margin:0}\np{color:red}\n</head>"), std::string::npos) << s;
    // The modules as one script: each a function that fills its exports, the one no other module
    // imports started at the end.
    const auto app = s.find("__pageFactories.set(\"#app\", async (__pageOut) => {\n"
                            "const { x } = __pageModule(\"#util\");\nconst title = ");
    // The export keyword is gone: the constant is declared as usual and then set on the object
    // that importing modules read.
    const auto util = s.find("__pageFactories.set(\"#util\", (__pageOut) => {\nconst x = 1;\n__pageOut.x = x;\n});\n");
    ASSERT_NE(app, std::string::npos) << s;
    EXPECT_GT(util, app) << "modules in the order of their names";
    // #app is registered before the #util it needs. That works because registering runs nothing:
    // the start call comes after all the functions are in place.
    EXPECT_NE(s.find("__pageModule(\"#app\");\n})();\n</script>", util), std::string::npos) << s;
    // Starting #util here as well would run it without any module having asked for it.
    EXPECT_EQ(s.find("__pageModule(\"#util\");\n})();"), std::string::npos) << "an imported module runs when asked for";
    // The table, one entry per language, compact: keys in byte order, no spaces, UTF-8 as it is; a
    // language's view texts merged into its start texts in its whole entry, its part (for a page
    // in another language) holding its name only.
    EXPECT_NE(s.find("        {\"fr\",\n         R\"ddd_page({\"name\":\"N-fr\",\"part\":true})ddd_page\",\n"
                     "         R\"ddd_page({\"name\":\"N-fr\",\"s\":{\"loading\":\"L\u00e4dt fr\","
                     "\"nav.count\":{\"one\":\"un fichier\",\"other\":\"{0} fichiers\"},"
                     "\"nav.title\":\"Vue\"}})ddd_page\",\n"),
              std::string::npos)
        << s;
    EXPECT_NE(s.find("\"nav.title\":\"\u00dcbersicht\""), std::string::npos);
    EXPECT_NE(s.find("R\"ddd_page({\"name\":\"N-en\",\"s\":{\"loading\":\"L\u00e4dt en\"}})ddd_page\","),
              std::string::npos)
        << "a language without view texts keeps its start texts";
    EXPECT_NE(s.find("std::string_view pageTextsOrder() {\n    return R\"ddd_page([\"ca\",\"cs\","), std::string::npos);
    const auto finderAt = s.find("if (window == StartWindow::finder)");
    ASSERT_NE(finderAt, std::string::npos);
    // The first placeholder in the file is also the last one before the finder's branch, so the
    // dashboard's page holds exactly one. The next line makes sure that this is not merely two
    // failed searches being equal.
    EXPECT_EQ(s.find("__I18N__"), s.rfind("__I18N__", finderAt)) << "the template's values stay for the program";
    EXPECT_NE(s.find("__I18N__", finderAt), std::string::npos) << "in each window's page";
}

// Each window's page holds its own app and what it imports, not the other window's app nor
// what only that app imports; a module both use is in both.
TEST(EmbedPages, EachWindowsPageHoldsOnlyItsOwnAppsModules) {
    PageFolder ui;
    ui.write("package.json",
             "{\"imports\": {\"#util\": \"./lib/util.mjs\", \"#app\": \"./app.js\", \"#dashboard\": \"./d.js\","
             " \"#finder\": \"./f.js\", \"#finderOnly\": \"./fo.js\", \"#boot\": \"./boot.js\"}}");
    // The module that leads to the windows names both apps, so following all its imports blindly
    // would put both apps into each page.
    ui.write("boot.js", "import(\"#dashboard\"); import(\"#finder\");\n");
    ui.write("d.js", "import { x } from \"#util\";\n");
    ui.write("f.js", "import { x } from \"#util\";\nimport { y } from \"#finderOnly\";\n");
    ui.write("fo.js", "export const y = 2;\n");
    const auto run = ui.embed();
    ASSERT_EQ(run.exitCode, 0) << run.messages;
    const std::string& s = run.source;
    const auto finderAt = s.find("if (window == StartWindow::finder)");
    ASSERT_NE(finderAt, std::string::npos) << s;
    // The dashboard's branch comes first in the generated function, so the text can be cut in two
    // at the finder's condition. The assertion below confirms that order.
    const std::string dashboard = s.substr(0, finderAt), finder = s.substr(finderAt);
    ASSERT_NE(dashboard.find("if (window == StartWindow::dashboard)"), std::string::npos) << s;
    // Looks for the registration and not just the name, because a name also appears wherever
    // another module asks for it.
    const auto holds = [](const std::string& page, const char* name) {
        return page.find(std::string("__pageFactories.set(\"") + name + "\"") != std::string::npos;
    };
    struct Row {
        const char* name;
        // #app is imported by no module here and belongs to no window, so it is in both pages,
        // like #boot.
        bool inDashboard, inFinder;
    } rows[] = {{"#boot", true, true},       {"#app", true, true},         {"#util", true, true},
                {"#dashboard", true, false}, {"#finder", false, true},     {"#finderOnly", false, true}};
    for (const Row& row : rows) {
        EXPECT_EQ(holds(dashboard, row.name), row.inDashboard) << row.name;
        EXPECT_EQ(holds(finder, row.name), row.inFinder) << row.name;
    }
}

// What a window's app asks for only with import() is a file of its own that the page asks for
// later; what leads to the app (also through import()) and what the app imports statically is
// in the page. The other window's own style sheet stays out of a page.
TEST(EmbedPages, TheModulesTheAppAsksForLaterAreAFileOfTheirOwn) {
    PageFolder ui;
    ui.write("package.json",
             "{\"imports\": {\"#util\": \"./lib/util.mjs\", \"#app\": \"./app.js\", \"#dashboard\": \"./d.js\","
             " \"#finder\": \"./f.js\", \"#boot\": \"./boot.js\", \"#view\": \"./v.js\", \"#viewOnly\": \"./vo.js\"}}");
    ui.write("boot.js", "import(\"#dashboard\"); import(\"#finder\");\n");
    // The import() sits inside a function, so #view is wanted only when later() is called, not
    // when the page starts.
    ui.write("d.js", "import { x } from \"#util\";\nexport function later() { return import(\"#view\"); }\n");
    ui.write("f.js", "import { x } from \"#util\";\n");
    // #view needs #util, which is already in the page, and #viewOnly, which nothing else uses.
    // Only the second may go along into the later file.
    ui.write("v.js", "import { x } from \"#util\";\nimport { y } from \"#viewOnly\";\nexport const view = x + y;\n");
    ui.write("vo.js", "export const y = 2;\n");
    ui.write("css/finder.css", ".finder{}\n");
    const auto run = ui.embed();
    ASSERT_EQ(run.exitCode, 0) << run.messages;
    const std::string& s = run.source;
    const auto finderAt = s.find("if (window == StartWindow::finder)");
    const auto filesAt = s.find("std::span<const PageFile> pageFiles() {");
    ASSERT_NE(finderAt, std::string::npos) << s;
    ASSERT_NE(filesAt, std::string::npos) << s;
    // Three parts this time: the dashboard's branch, the finder's branch and the list of files
    // served separately.
    const std::string dashboard = s.substr(0, finderAt), finder = s.substr(finderAt, filesAt - finderAt);
    const auto laterAt = s.find("{\"/later/dashboard.js\", \"text/javascript; charset=utf-8\",", filesAt);
    ASSERT_NE(laterAt, std::string::npos) << s;
    // Cut at the end of the first raw string after the address, so that the next file's contents
    // cannot satisfy a check meant for this one.
    const std::string later = s.substr(laterAt, s.find("ddd_page\"}", laterAt) - laterAt);
    const auto holds = [](const std::string& text, const char* name) {
        return text.find(std::string("__pageFactories.set(\"") + name + "\"") != std::string::npos;
    };
    struct Row {
        const char* name;
        bool inDashboard, inLater;
    } rows[] = {{"#boot", true, false}, {"#dashboard", true, false}, {"#util", true, false},
                {"#app", true, false},  {"#view", false, true},      {"#viewOnly", false, true}};
    // Both columns are checked for each module: one that is in the page and in the later file
    // would be registered twice.
    for (const Row& row : rows) {
        EXPECT_EQ(holds(dashboard, row.name), row.inDashboard) << row.name;
        EXPECT_EQ(holds(later, row.name), row.inLater) << row.name;
    }
    EXPECT_NE(dashboard.find("const __pageLaterAddress = \"/later/dashboard.js\";"), std::string::npos);
    // The later file is a function given the page's own registry and loaders, so its modules join
    // those already there.
    EXPECT_NE(later.find("__pageLaterModules((__pageFactories, __pageModule, __pageImport) => {"), std::string::npos);
    EXPECT_NE(dashboard.find("return __pageImport(\"#view\");"), std::string::npos) << "import() waits for the file";
    // The finder's app asks for nothing later: its page has no later file.
    EXPECT_TRUE(holds(finder, "#finder"));
    EXPECT_EQ(finder.find("__pageLaterAddress"), std::string::npos);
    EXPECT_EQ(s.find("/later/finder.js"), std::string::npos);
    EXPECT_EQ(dashboard.find(".finder{}"), std::string::npos) << "the finder's own styles";
    // The shared sheets keep their order by name, and the window's own sheet is among them.
    EXPECT_NE(finder.find("<head>body{margin:0}\np{color:red}\n.finder{}\n</head>"), std::string::npos) << finder;
}

// The dashboard's page carries of each language the start texts and the view texts its first
// script and markup use, with the address of the rest; the rest is a file of its own. A key used
// only by later code, or by no code (a sentence of the program), is in the rest.
TEST(EmbedPages, TheDashboardsPageCarriesTheTextsOfItsFirstScriptAndServesTheRest) {
    PageFolder ui;
    ui.write("package.json",
             "{\"imports\": {\"#util\": \"./lib/util.mjs\", \"#app\": \"./app.js\", \"#dashboard\": \"./d.js\", \"#boot\": \"./boot.js\","
             " \"#view\": \"./v.js\"}}");
    ui.write("boot.js", "import(\"#dashboard\");\n");
    // Puts nav.count into the dashboard's first script; nav.title gets there through the
    // template's data-t attribute and app.js.
    ui.write("d.js", "export function later() { return import(\"#view\"); }\nexport const a = t(\"nav.count\");\n");
    ui.write("v.js", "export const view = t(\"view.only\");\n");
    // nav.count becomes a plain string in German, so the French file has to be rewritten too: its
    // plural would be refused as another kind of text.
    ui.write("i18n/de.json", "{\"nav.title\": \"Titel\", \"nav.count\": \"Zahl\", \"view.only\": \"Sicht\", \"said.sentence\": \"Satz\"}");
    ui.write("i18n/fr.json", "{\"nav.title\": \"Titre\", \"view.only\": \"Vue\"}");
    const auto run = ui.embed();
    ASSERT_EQ(run.exitCode, 0) << run.messages;
    const std::string& s = run.source;
    // The expected text split for each language. French has no nav.count, and its entry simply
    // lacks the key; English has no view texts, yet its file is still listed, holding {}.
    struct Row {
        const char* code;
        const char* first;
        const char* rest;
    } rows[] = {
        {"de", "{\"name\":\"N-de\",\"rest\":\"/later/texts/de.json\",\"s\":{\"loading\":\"L\u00e4dt de\",\"nav.count\":\"Zahl\",\"nav.title\":\"Titel\"}}",
         "{\"said.sentence\":\"Satz\",\"view.only\":\"Sicht\"}"},
        {"fr", "{\"name\":\"N-fr\",\"rest\":\"/later/texts/fr.json\",\"s\":{\"loading\":\"L\u00e4dt fr\",\"nav.title\":\"Titre\"}}",
         "{\"view.only\":\"Vue\"}"},
        {"en", "{\"name\":\"N-en\",\"rest\":\"/later/texts/en.json\",\"s\":{\"loading\":\"L\u00e4dt en\"}}", "{}"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.code);
        // The leading line break and the closing brace tie the match to the last value of a table
        // entry, the one for the dashboard's page.
        EXPECT_NE(s.find(std::string(",\n         R\"ddd_page(") + row.first + ")ddd_page\"},\n"), std::string::npos) << s;
        EXPECT_NE(s.find(std::string("{\"/later/texts/") + row.code + ".json\", \"application/json; charset=utf-8\",\n         R\"ddd_page(" +
                         row.rest + ")ddd_page\"},\n"),
                  std::string::npos)
            << s;
    }
}

// The served table is read inside a script: a text may not end it, nor a line of it.
TEST(EmbedPages, CompactTableEscapesWhatWouldEndItsScript) {
    PageFolder ui;
    // After C++ and JSON decoding the title holds </script>, a quote, a backslash, a line break
    // and U+2028.
    ui.write("i18n/de.json",
             "{\"nav.title\": \"a</script>\\\"b\\\\c\\nd\\u2028e\", \"nav.count\": {\"other\": \"{0}\"}}");
    const auto run = ui.embed();
    ASSERT_EQ(run.exitCode, 0) << run.messages;
    EXPECT_NE(run.source.find(R"("nav.title":"a\u003c/script>\"b\\c\nd\u2028e")"), std::string::npos) << run.source;
}

// Each case breaks one rule in an otherwise valid folder. The tool must then exit with 1, name the
// place and write no output at all, so that a build cannot go on with a half-made file.
TEST(EmbedPages, EveryBrokenRuleFailsTheBuildNamingIt) {
    struct Case {
        const char* broken;
        // Gets the finished fixture and overwrites or removes a file in it.
        std::function<void(const PageFolder&)> breakIt;
        // Only a part of the expected output. The case with broken JSON gives just the file name,
        // as the JSON reader's own words follow it.
        const char* message;
    };
    // The end tags are written as </STYLE> and </Script> because HTML ignores case there, and so
    // must the check. The text cases compare French with German, which sets the keys, the kind of
    // each text and its placeholders. The module cases mark the few forms of import and export
    // that the tool can rewrite: others, such as import * or export let, are refused instead of
    // being passed on unchanged.
    const Case cases[] = {
        {"marker", [](auto& ui) { ui.write("template.html", "<html lang=\"__LANG__\"__THEME__>__LANG____I18N____CHOSEN____ASKSTATS__<!--@STYLES@-->"); },
         "template.html needs one <!--@MODULES@--> marker"},
        {"theme", [](auto& ui) { ui.write("template.html", "<html lang=\"__LANG__\">"); },
         "template.html must begin its html tag with lang=\"__LANG__\"__THEME__"},
        {"unlisted script", [](auto& ui) { ui.write("extra.js", ""); }, "extra.js has no import name in package.json"},
        {"path import", [](auto& ui) { ui.write("app.js", "import { x } from \"./lib/util.mjs\";\n"); },
         "app.js imports \"./lib/util.mjs\", which is no import name of package.json"},
        {"import name", [](auto& ui) { ui.write("package.json", "{\"imports\": {\"#a-b\": \"./app.js\"}}"); },
         "package.json: the import name #a-b must be # and letters or digits"},
        {"style end", [](auto& ui) { ui.write("css/a.css", "p{}</STYLE>"); }, "css/a.css holds </style"},
        {"script end", [](auto& ui) { ui.write("lib/util.mjs", "'</Script>'"); }, "lib/util.mjs holds </script"},
        {"placeholder", [](auto& ui) { ui.write("lib/util.mjs", "'__THEME__'"); },
         "lib/util.mjs holds the placeholder __THEME__"},
        {"languages", [](auto& ui) { ui.write("i18n/start.json", startTable(28)); },
         "i18n/start.json lists 28 languages, 29 wanted"},
        {"picker", [](auto& ui) { ui.write("i18n/xx.json", "{}"); }, "i18n/xx.json is no language of the picker"},
        {"view key", [](auto& ui) { ui.write("i18n/fr.json", "{\"title\": \"x\"}"); },
         "i18n/fr.json: the key title is not a view key (view.name)"},
        {"no German", [](auto& ui) { ui.write("i18n/fr.json", "{\"nav.extra\": \"x\"}"); },
         "i18n/fr.json: nav.extra has no German text"},
        {"kind", [](auto& ui) { ui.write("i18n/fr.json", "{\"nav.count\": \"x\"}"); },
         "i18n/fr.json: nav.count is a STRING, German a OBJECT"},
        {"placeholders", [](auto& ui) { ui.write("i18n/fr.json", "{\"nav.title\": \"Vue {1}\"}"); },
         "i18n/fr.json: nav.title has the placeholders '{1}', German ''"},
        {"plural placeholder", [](auto& ui) { ui.write("i18n/fr.json", "{\"nav.count\": {\"one\": \"{1}\", \"other\": \"{0}\"}}"); },
         "i18n/fr.json: a plural form of nav.count holds {1}, German does not"},
        {"plural form", [](auto& ui) { ui.write("i18n/fr.json", "{\"nav.count\": {\"several\": \"x\", \"other\": \"{0}\"}}"); },
         "i18n/fr.json: nav.count has the plural form several"},
        {"no other", [](auto& ui) { ui.write("i18n/fr.json", "{\"nav.count\": {\"one\": \"x\"}}"); },
         "i18n/fr.json: the plural nav.count has no \"other\""},
        {"unknown key", [](auto& ui) { ui.write("lib/util.mjs", "export const x = t(\"nav.missing\");\n"); },
         "the text key nav.missing is used but has no German text"},
        {"no German file", [](auto& ui) { fs::remove(ui.dir.path() / "i18n" / "de.json"); },
         "i18n/de.json is missing: German holds every view text"},
        {"closing mark", [](auto& ui) { ui.write("lib/util.mjs", "export const x = ')ddd_page\"';\n"); },
         "a page holds the closing mark of its constant"},
        {"not JSON", [](auto& ui) { ui.write("i18n/fr.json", "{\"nav.title\": }"); }, "page check: i18n/fr.json: "},
        {"comment start", [](auto& ui) { ui.write("lib/util.mjs", "export const x = '<!--';\n"); },
         "lib/util.mjs holds </script or <!--"},
        {"import form", [](auto& ui) { ui.write("app.js", "import * as u from \"#util\";\n"); },
         "#app imports in another form than import { … } from \"#name\";"},
        {"import list", [](auto& ui) { ui.write("app.js", "import { x as y } from \"#util\";\n"); },
         "#app has an import that is not import { a, b } from \"#name\";"},
        {"dynamic import", [](auto& ui) { ui.write("app.js", "const name = \"#util\";\nimport(name);\n"); },
         "#app asks for a module in another form than import(\"#name\")"},
        {"export form", [](auto& ui) { ui.write("lib/util.mjs", "export let x = 1;\n"); },
         "#util exports in another form than export function, export async function, export const"},
        {"not exported", [](auto& ui) { ui.write("lib/util.mjs", "const x = 1;\n"); },
         "#app imports x, which #util does not export"},
        {"constant in a cycle",
         [](auto& ui) { ui.write("lib/util.mjs", "import { y } from \"#app\";\nexport const x = 1;\n");
                        // Both modules now import from each other. Whichever starts first needs
                        // the other before its own constant has a value, so a constant must not be
                        // shared this way.
                        ui.write("app.js", "import { x } from \"#util\";\nexport const y = 2;\n"); },
         "#app imports the constant x from #util, which imports #app back: only functions may cross a cycle"},
    };
    for (const auto& c : cases) {
        // A new folder for each case, so that one broken file does not affect the next.
        PageFolder ui;
        c.breakIt(ui);
        const auto run = ui.embed();
        EXPECT_EQ(run.exitCode, 1) << c.broken;
        EXPECT_NE(run.messages.find(c.message), std::string::npos) << c.broken << ": " << run.messages;
        // Searching backwards from position 0 can only match at the start, so this checks that the
        // output begins with the prefix and nothing is printed before it.
        EXPECT_EQ(run.messages.rfind("page check: ", 0), 0u) << c.broken << ": " << run.messages;
        EXPECT_TRUE(run.source.empty()) << c.broken << ": nothing is written";
    }
}

}  // namespace
}  // namespace ddd
