#include "ddd/app/shell/Pages.h"

#include <functional>

#include "ddd/common/Json.h"

namespace ddd::app {

namespace {

// The table with the whole (or first) entry of each language `whole` names, the start part of the
// others.
std::string composedTable(const std::function<bool(std::string_view)>& whole, bool firstOnly = false) {
    std::string out = "{\"order\":";
    out += pageTextsOrder();
    out += ",\"langs\":{";
    bool first = true;
    for (const PageTextsEntry& entry : pageTextsEntries()) {
        if (!first) out += ',';
        first = false;
        out += jsonString(entry.code);
        out += ':';
        out += !whole(entry.code) ? entry.start : firstOnly ? entry.first : entry.whole;
    }
    return out + "}}";
}

// "de" of "de-AT" or "de_AT".
std::string_view primaryLanguage(std::string_view code) { return code.substr(0, code.find_first_of("-_")); }

}  // namespace

std::string startTextTable() {
    return composedTable([](std::string_view) { return true; });
}

std::string pageTextTable(std::string_view lang, StartWindow window) {
    return composedTable(
        [lang](std::string_view code) { return code == "de" || code == lang || code == primaryLanguage(lang); },
        window == StartWindow::dashboard);
}

std::string_view pageTexts(std::string_view code) {
    for (const PageTextsEntry& entry : pageTextsEntries())
        if (entry.code == code) return entry.whole;
    return {};
}

}  // namespace ddd::app
