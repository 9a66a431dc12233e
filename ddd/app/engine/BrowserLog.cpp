/*
 * Places a browser's error output inside its profile folder and condenses the end of that text to
 * one short line for a failure message.
 */
#include "ddd/app/engine/BrowserLog.h"

#include "ddd/common/FileRead.h"

namespace ddd::app::engine {

std::string browserErrorLog(const std::string& profile) {
    return profile.empty() ? std::string() : profile + "/browser-errors.txt";
}

std::string lastWords(const std::string& errorLog) {
    std::string text;
    std::error_code ec;
    if (!readFileText(errorLog, text, ec, 1 << 20)) return {};
    std::size_t from = text.find_last_not_of(" \r\n");
    if (from == std::string::npos) return {};
    text.resize(from + 1);
    // Each pass steps back one newline: "a\nb\nc\nd" moves from 6 to 5, 3 and 1, leaving "b c d".
    for (int lines = 0; lines < 3 && from != 0; ++lines) {
        const std::size_t newline = text.rfind('\n', from - 1);
        from = newline == std::string::npos ? 0 : newline;
    }
    std::string words = text.substr(text.find_first_not_of(" \r\n", from));
    for (char& c : words) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    return words.size() > 600 ? "..." + words.substr(words.size() - 600) : words;
}

}  // namespace ddd::app::engine
