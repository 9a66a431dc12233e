/*
 * Parses a whole JSON text into a tree of values and offers lookups in that tree. The parser
 * descends recursively: one reader with a single position and depth fills each value in place, and
 * a false result passes up through all levels until the caller gets an empty optional. Lookups of
 * something absent give a shared null value, so they can be chained without a check at each step.
 */
#include "tests/support/JsonRead.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace ddd::testing {
namespace {

const JsonValue& nullValue() {
    // Lives until the program ends, so the lookups can return a reference to it.
    static const JsonValue value;
    return value;
}

// Appends one code point as one to four bytes, six bits in each byte after the first. For 0x20AC
// these are E2 (0xE0 | 2), 82 (0x80 | 2) and AC (0x80 | 0x2C).
void appendUtf8(std::string& out, unsigned c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Reads through a plain pointer, appends each run of plain characters at once and parses each item
// in its place in its array: the tests parse many large analysis replies, and in the sanitizer
// build a call per character and a move per item took a fifth of the time of some suites.
struct Reader {
    // Not owned and not necessarily ended by a zero, so every read is bounded by size.
    const char* s;
    std::size_t size;
    std::size_t pos = 0;
    int depth = 0;

    void blanks() {
        while (pos < size && (s[pos] == ' ' || s[pos] == '\n' || s[pos] == '\r' || s[pos] == '\t'))
            ++pos;
    }
    // Skips blanks first, and they stay skipped when the character doesn't match; nothing else is
    // consumed then.
    bool eat(char c) {
        blanks();
        if (pos < size && s[pos] == c) {
            ++pos;
            return true;
        }
        return false;
    }
    // Skips no blanks and leaves pos alone on a mismatch, so several words can be tried in turn.
    bool word(std::string_view w) {
        if (std::string_view(s + pos, size - pos).substr(0, w.size()) != w) return false;
        pos += w.size();
        return true;
    }
    // May stop with pos in the middle of the digits; that does no harm, because a failure here
    // ends the whole parse.
    bool hex4(unsigned& v) {
        if (size - pos < 4) return false;
        v = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = s[pos++];
            v <<= 4;
            if (c >= '0' && c <= '9')
                v |= unsigned(c - '0');
            else if (c >= 'a' && c <= 'f')
                v |= unsigned(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                v |= unsigned(c - 'A' + 10);
            else
                return false;
        }
        return true;
    }
    // Appends the decoded text to out and leaves pos behind the closing quote. Text that ends
    // before that quote gives false. Blanks before the opening quote are skipped, so a key may
    // follow a comma and a line break.
    bool string(std::string& out) {
        if (!eat('"')) return false;
        while (pos < size) {
            std::size_t plain = pos;
            while (plain < size && s[plain] != '"' && s[plain] != '\\') ++plain;
            out.append(s + pos, plain - pos);
            pos = plain;
            if (pos >= size) break;
            if (s[pos++] == '"') return true;
            if (pos >= size) return false;
            const char e = s[pos++];
            switch (e) {
                case 'n':
                    out += '\n';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'u': {
                    unsigned c1 = 0;
                    if (!hex4(c1)) return false;
                    if (c1 >= 0xD800 && c1 < 0xDC00 && word("\\u")) {
                        unsigned c2 = 0;
                        if (!hex4(c2)) return false;
                        c1 = 0x10000 + ((c1 - 0xD800) << 10) + (c2 - 0xDC00);
                    }
                    appendUtf8(out, c1);
                    break;
                }
                default:
                    // The escaped quote, backslash and slash stand for themselves.
                    out += e;
                    break;
            }
        }
        return false;
    }
    // The number of items of the array or object whose bracket is just before `from`, counted
    // ahead so that its items are parsed in place, never moved as their array grows. Only a
    // capacity: on text that is not JSON it may be anything, and the parse fails by itself.
    std::size_t itemsAhead(std::size_t from) const {
        // Only commas at the outer level count: for [1,[2,3],4] there are two, hence three items.
        std::size_t commas = 0;
        int nest = 0;
        bool any = false;
        for (std::size_t i = from; i < size; ++i) {
            const char c = s[i];
            if (c == '"') {
                // A backslash skips the character after it, so an escaped quote doesn't end the
                // string, and brackets or commas within strings aren't counted.
                for (++i; i < size && s[i] != '"'; ++i) i += s[i] == '\\';
                any = true;
            } else if (c == '[' || c == '{') {
                ++nest;
                any = true;
            } else if (c == ']' || c == '}') {
                // A closing bracket at level 0 belongs to the container itself. Without a comma,
                // any tells "[]" (0 items) from "[1]" (1 item).
                if (nest-- == 0) return any ? commas + 1 : 0;
            } else if (c == ',') {
                commas += nest == 0;
            } else if (c != ' ' && c != '\n' && c != '\r' && c != '\t') {
                any = true;
            }
        }
        return 0;
    }
    bool value(JsonValue& v) {
        // Bounds the recursion, so that very deep nesting fails the parse instead of using up the
        // stack. The early returns leave depth raised, which doesn't matter once the parse has
        // failed.
        if (++depth > 200) return false;
        blanks();
        if (pos >= size) return false;
        const char c = s[pos];
        bool ok = true;
        if (c == '{') {
            v.kind = JsonValue::Kind::object;
            ++pos;
            const std::size_t members = itemsAhead(pos);
            v.keys.reserve(members);
            v.items.reserve(members);
            if (!eat('}')) {
                do {
                    // Key and value are added together, so keys[i] always belongs to items[i].
                    v.keys.emplace_back();
                    v.items.emplace_back();
                    ok = string(v.keys.back()) && eat(':') && value(v.items.back());
                } while (ok && eat(','));
                ok = ok && eat('}');
            }
        } else if (c == '[') {
            v.kind = JsonValue::Kind::array;
            ++pos;
            v.items.reserve(itemsAhead(pos));
            if (!eat(']')) {
                // After a comma another item is required: in "[1,]" value() meets the ']', finds
                // no number there and fails.
                do {
                    v.items.emplace_back();
                    ok = value(v.items.back());
                } while (ok && eat(','));
                ok = ok && eat(']');
            }
        } else if (c == '"') {
            v.kind = JsonValue::Kind::string;
            ok = string(v.text);
        } else if (word("true") || word("false")) {
            v.kind = JsonValue::Kind::boolean;
            // Both words end in 'e'; the letter before it is 'u' in "true" and 's' in "false".
            v.boolean = s[pos - 1] == 'e' && s[pos - 2] == 'u';
        } else if (word("null")) {
            v.kind = JsonValue::Kind::null;
        } else {
            // Whatever is left has to be a number. The loop only gathers characters that can occur
            // in one, and strtod must then use up the whole token: "1-2" fails because it stops at
            // the '-', and a foreign character gives an empty token.
            const std::size_t start = pos;
            while (pos < size &&
                   std::string_view("+-0123456789.eE").find(s[pos]) != std::string_view::npos)
                ++pos;
            // strtod needs text ended by a zero, which the view doesn't promise.
            const std::string token(s + start, pos - start);
            char* end = nullptr;
            v.kind = JsonValue::Kind::number;
            v.number = std::strtod(token.c_str(), &end);
            ok = !token.empty() && end == token.c_str() + token.size();
        }
        --depth;
        return ok;
    }
};

}  // namespace

const JsonValue& JsonValue::operator[](std::string_view key) const {
    if (kind != Kind::object) return nullValue();
    // A linear search in file order; of repeated keys the first one wins.
    for (std::size_t i = 0; i < keys.size(); ++i)
        if (keys[i] == key) return items[i];
    return nullValue();
}

const JsonValue& JsonValue::operator[](std::size_t index) const {
    return kind == Kind::array && index < items.size() ? items[index] : nullValue();
}

std::size_t JsonValue::size() const {
    return kind == Kind::array || kind == Kind::object ? items.size() : 0;
}

std::optional<JsonValue> parseJson(std::string_view text) {
    Reader reader{text.data(), text.size()};
    JsonValue value;
    if (!reader.value(value)) return std::nullopt;
    reader.blanks();
    // Only blanks may follow the value, so "1 2" isn't accepted as 1.
    if (reader.pos != text.size()) return std::nullopt;
    return value;
}

std::optional<JsonValue> readJsonFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    // An empty file gives an empty text, which parseJson turns down.
    text << in.rdbuf();
    return parseJson(text.str());
}

}  // namespace ddd::testing
