/*
 * Walks the text once by position and appends its escaped form after what the caller's string
 * already holds. A single byte is handled by the switch and advances the position after it, while
 * a multi-byte sequence is copied whole and advances the position itself.
 */
#include "ddd/common/JsonString.h"

#include "ddd/common/Text.h"

namespace ddd::report {

void appendJsonString(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    std::size_t pos = 0;
    while (pos < text.size()) {
        const auto c = static_cast<unsigned char>(text[pos]);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20) {
                    const char escape[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0x0F]};
                    out.append(escape, sizeof escape);
                } else if (c < 0x80) {
                    out += static_cast<char>(c);
                } else {
                    const std::size_t length = utf8SequenceLength(text, pos);
                    if (length == 0) {
                        out += "\\uFFFD";
                    } else {
                        out.append(text, pos, length);
                        pos += length;
                        // Skips the ++pos below, which would drop the byte after the sequence.
                        continue;
                    }
                }
        }
        ++pos;
    }
    out += '"';
}

}  // namespace ddd::report
