/*
 * Appends text to an HTML document in a single pass, replacing the four markup characters and
 * repairing broken UTF-8 on the way.
 */
#include "ddd/report/text/HtmlEscape.h"

#include "ddd/common/Text.h"

namespace ddd::report {

void htmlEscape(std::string& document, std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        const char c = text[pos];
        switch (c) {
            case '&':
                document += "&amp;";
                break;
            case '<':
                document += "&lt;";
                break;
            case '>':
                document += "&gt;";
                break;
            case '"':
                document += "&quot;";
                break;
            default: {
                // A whole sequence is copied at once, so its later bytes are not tested on their
                // own. After a bad byte only that byte is skipped, so a "<" right behind it is
                // still escaped.
                const std::size_t length = utf8SequenceLength(text, pos);
                if (length == 0) {
                    document += "\xEF\xBF\xBD";
                    ++pos;
                } else {
                    document.append(text.substr(pos, length));
                    pos += length;
                }
                // This continues the while loop, past the increment below, because pos has already
                // moved.
                continue;
            }
        }
        ++pos;
    }
}

std::string htmlEscaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    htmlEscape(out, text);
    return out;
}

}  // namespace ddd::report
