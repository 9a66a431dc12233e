#pragma once

#include <span>
#include <string>
#include <string_view>

namespace ddd::app {

enum class StartWindow { dashboard, finder };

// The start page template of a window, the modules of its own app inline, with the placeholders
// "__LANG__", "__THEME__", "__I18N__", "__CHOSEN__" and "__ASKSTATS__".
std::string_view startPageTemplate(StartWindow window = StartWindow::dashboard);

// A file a window's page asks for after its first view is drawn (the code of its other views, and
// the rest of each language's texts for the dashboard's page): its path below the page's root,
// its content type and its text.
struct PageFile {
    std::string_view path;
    std::string_view contentType;
    std::string_view text;
};
std::span<const PageFile> pageFiles();

// One language of the page's text table: `start` is the part {"name","part":true} a page in
// another language carries (the picker shows the name), `whole` is {"name","s":{every text}},
// `first` is {"name","s":{the texts the dashboard's first script uses},"rest":"<path>"}, the
// entry of the dashboard's page, whose other texts the page asks for at that path of pageFiles().
struct PageTextsEntry {
    std::string_view code;
    std::string_view start;
    std::string_view whole;
    std::string_view first;
};

// The 29 codes of the picker as a JSON list, and their entries in that order.
std::string_view pageTextsOrder();
std::span<const PageTextsEntry> pageTextsEntries();

// The text table with every language whole: {"order":[29 codes],"langs":{code:{"name","s":{key:text}}}}.
std::string startTextTable();

// The text table a page in `lang` is served with: every language's name, and the texts of German
// (every language's fallback) and of `lang` (or its primary language) only. The other languages'
// texts were most of the page's bytes; the page asks for a language's with pageTexts when it
// changes to it. The dashboard's page carries of those two only the first part, and asks for the
// rest after its start (a third of its bytes were texts of views drawn later).
std::string pageTextTable(std::string_view lang, StartWindow window);

// The whole entry of the language `code`; empty when it is no language of the picker.
std::string_view pageTexts(std::string_view code);

}  // namespace ddd::app
