/*
 * Reads JSON text in place, without building a tree: one recursive scanner walks a value, and
 * small lookups cut out the parts a caller wants. The scanning helpers share a position that moves
 * forward over what they accept; on failure it stays wherever they stopped, so callers give up
 * instead of resuming. Looking up a member yields a view of its raw text, which can be searched
 * again as an object or converted to a string or integer. Those views point into the caller's text
 * and are valid only as long as it is.
 */
#include "ddd/app/engine/JsonScan.h"

#include <limits>

namespace ddd::app::engine {
namespace {

// Bounds the recursion of scanValue, so deeply nested input fails instead of exhausting the stack:
// 128 containers inside each other pass, a 129th does not.
constexpr int kMaxDepth = 128;

void skipSpace(std::string_view t, std::size_t& p) {
    while (p < t.size() && (t[p] == ' ' || t[p] == '\t' || t[p] == '\n' || t[p] == '\r')) ++p;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Needs four digits within the text, and leaves p to the caller to advance. After a failure, out
// may hold a partial value.
bool hex4(std::string_view t, std::size_t p, unsigned& out) {
    if (p + 4 > t.size()) return false;
    out = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        const int d = hexDigit(t[p + i]);
        if (d < 0) return false;
        out = out * 16 + static_cast<unsigned>(d);
    }
    return true;
}

// Skips a string literal starting at its quote; decodes into out when given.
bool scanString(std::string_view t, std::size_t& p, std::string* out) {
    if (p >= t.size() || t[p] != '"') return false;
    ++p;
    while (p < t.size()) {
        // Unsigned, because where char is signed the bytes of UTF-8 sequences would be negative
        // and fail the control character test below.
        const unsigned char c = static_cast<unsigned char>(t[p]);
        if (c == '"') {
            ++p;
            return true;
        }
        if (c < 0x20) return false;
        if (c != '\\') {
            // The characters up to the next quote, escape or control character, at once: replies
            // carry whole pages and their results.
            std::size_t end = p + 1;
            while (end < t.size()) {
                const unsigned char d = static_cast<unsigned char>(t[end]);
                if (d == '"' || d == '\\' || d < 0x20) break;
                ++end;
            }
            // Bytes from 0x80 up are copied as they stand; whether they form valid UTF-8 is not
            // checked.
            if (out) out->append(t.data() + p, end - p);
            p = end;
            continue;
        }
        if (p + 1 >= t.size()) return false;
        const char e = t[p + 1];
        p += 2;
        char simple = 0;
        switch (e) {
            case '"': simple = '"'; break;
            case '\\': simple = '\\'; break;
            case '/': simple = '/'; break;
            case 'b': simple = '\b'; break;
            case 'f': simple = '\f'; break;
            case 'n': simple = '\n'; break;
            case 'r': simple = '\r'; break;
            case 't': simple = '\t'; break;
            case 'u': break;
            default: return false;
        }
        if (e != 'u') {
            if (out) out->push_back(simple);
            continue;
        }
        unsigned code = 0;
        if (!hex4(t, p, code)) return false;
        p += 4;
        if (code >= 0xD800 && code <= 0xDBFF) {
            unsigned low = 0;
            if (p + 1 < t.size() && t[p] == '\\' && t[p + 1] == 'u' && hex4(t, p + 2, low) &&
                low >= 0xDC00 && low <= 0xDFFF) {
                p += 6;
                code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
            } else {
                // A lone high surrogate becomes the replacement character. p stays behind it, so
                // whatever follows, even another escape, is read on its own in the next round.
                code = 0xFFFD;
            }
        } else if (code >= 0xDC00 && code <= 0xDFFF) {
            code = 0xFFFD;
        }
        if (!out) continue;
        // Encodes the code point as one to four bytes of UTF-8; 0x20AC, for example, takes the
        // three-byte branch and gives E2 82 AC.
        if (code < 0x80) {
            out->push_back(static_cast<char>(code));
        } else if (code < 0x800) {
            out->push_back(static_cast<char>(0xC0 | (code >> 6)));
            out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else if (code < 0x10000) {
            out->push_back(static_cast<char>(0xE0 | (code >> 12)));
            out->push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else {
            out->push_back(static_cast<char>(0xF0 | (code >> 18)));
            out->push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
            out->push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
        }
    }
    return false;
}

bool scanNumber(std::string_view t, std::size_t& p) {
    auto digits = [&]() {
        const std::size_t start = p;
        while (p < t.size() && t[p] >= '0' && t[p] <= '9') ++p;
        return p > start;
    };
    if (p < t.size() && t[p] == '-') ++p;
    // A leading zero ends the integer part. In "01" the scan stops before the 1, and the caller
    // rejects the text because it expects a comma, a closing bracket or the end there.
    if (p < t.size() && t[p] == '0') {
        ++p;
    } else if (!digits()) {
        return false;
    }
    if (p < t.size() && t[p] == '.') {
        ++p;
        if (!digits()) return false;
    }
    if (p < t.size() && (t[p] == 'e' || t[p] == 'E')) {
        ++p;
        if (p < t.size() && (t[p] == '+' || t[p] == '-')) ++p;
        if (!digits()) return false;
    }
    return true;
}

// Skips one value with the space on both sides of it, so on success p is at the end or at the next
// significant character. What stands there is for the caller to judge.
bool scanValue(std::string_view t, std::size_t& p, int depth) {
    skipSpace(t, p);
    if (p >= t.size()) return false;
    const char c = t[p];
    if (c == '"') {
        if (!scanString(t, p, nullptr)) return false;
    } else if (c == '{' || c == '[') {
        if (depth >= kMaxDepth) return false;
        const char close = c == '{' ? '}' : ']';
        ++p;
        skipSpace(t, p);
        // Empty containers are settled here, so the loop can demand an element after each comma;
        // "[1,]" therefore fails.
        if (p < t.size() && t[p] == close) {
            ++p;
        } else {
            for (;;) {
                if (c == '{') {
                    skipSpace(t, p);
                    if (!scanString(t, p, nullptr)) return false;
                    skipSpace(t, p);
                    if (p >= t.size() || t[p] != ':') return false;
                    ++p;
                }
                if (!scanValue(t, p, depth + 1)) return false;
                if (p >= t.size()) return false;
                if (t[p] == ',') {
                    ++p;
                    continue;
                }
                if (t[p] != close) return false;
                ++p;
                break;
            }
        }
    } else if (t.substr(p, 4) == "true" || t.substr(p, 4) == "null") {
        p += 4;
    } else if (t.substr(p, 5) == "false") {
        p += 5;
    } else if (!scanNumber(t, p)) {
        return false;
    }
    skipSpace(t, p);
    return true;
}

}  // namespace

// Text may follow the value: on success pos is behind it and its trailing space.
bool skipJsonValue(std::string_view text, std::size_t& pos) { return scanValue(text, pos, 0); }

bool isJsonText(std::string_view text) {
    std::size_t p = 0;
    return scanValue(text, p, 0) && p == text.size();
}

// Returns the first member with this name, so a later duplicate is ignored and the text behind the
// match is not checked. Names are compared after decoding, so a key written with escapes is found
// too.
std::optional<std::string_view> jsonMember(std::string_view object, std::string_view key) {
    std::size_t p = 0;
    skipSpace(object, p);
    if (p >= object.size() || object[p] != '{') return std::nullopt;
    ++p;
    skipSpace(object, p);
    if (p < object.size() && object[p] == '}') return std::nullopt;
    for (;;) {
        skipSpace(object, p);
        std::string name;
        if (!scanString(object, p, &name)) return std::nullopt;
        skipSpace(object, p);
        if (p >= object.size() || object[p] != ':') return std::nullopt;
        ++p;
        skipSpace(object, p);
        const std::size_t start = p;
        // Starts at depth 1 because the object itself is the outermost level, which keeps the
        // nesting limit the same as for a scan of the whole text.
        if (!scanValue(object, p, 1)) return std::nullopt;
        std::size_t end = p;
        // scanValue also consumed the space behind the value; it is taken off again, so {"a": 12 }
        // gives exactly "12".
        while (end > start && (object[end - 1] == ' ' || object[end - 1] == '\t' ||
                               object[end - 1] == '\n' || object[end - 1] == '\r'))
            --end;
        if (name == key) return object.substr(start, end - start);
        if (p >= object.size() || object[p] != ',') return std::nullopt;
        ++p;
    }
}

std::optional<std::string> jsonStringValue(std::string_view raw) {
    std::size_t p = 0;
    skipSpace(raw, p);
    std::string out;
    if (!scanString(raw, p, &out)) return std::nullopt;
    skipSpace(raw, p);
    if (p != raw.size()) return std::nullopt;
    return out;
}

// Accepts plain integers only: a fraction, an exponent or other trailing text gives none, as does
// a number outside 64 bits.
std::optional<std::int64_t> jsonIntValue(std::string_view raw) {
    std::size_t p = 0;
    skipSpace(raw, p);
    bool negative = false;
    if (p < raw.size() && raw[p] == '-') {
        negative = true;
        ++p;
    }
    if (p >= raw.size() || raw[p] < '0' || raw[p] > '9') return std::nullopt;
    std::uint64_t value = 0;
    // The negative range reaches one further than the positive one, so the magnitude is collected
    // unsigned against its own limit.
    const std::uint64_t limit = negative ? std::uint64_t(std::numeric_limits<std::int64_t>::max()) + 1
                                         : std::uint64_t(std::numeric_limits<std::int64_t>::max());
    while (p < raw.size() && raw[p] >= '0' && raw[p] <= '9') {
        const unsigned d = static_cast<unsigned>(raw[p] - '0');
        // Tests before multiplying, so value never passes limit. With 922337203685477580 read and
        // 8 next, a positive number is refused, while a negative one reaches its limit exactly.
        if (value > (limit - d) / 10) return std::nullopt;
        value = value * 10 + d;
        ++p;
    }
    skipSpace(raw, p);
    if (p != raw.size()) return std::nullopt;
    // The smallest value is returned directly, since its magnitude does not fit a signed 64-bit
    // integer that could then be negated.
    if (negative) return value == limit ? std::numeric_limits<std::int64_t>::min() : -std::int64_t(value);
    return std::int64_t(value);
}

// A missing member and one that is not a string both give none.
std::optional<std::string> jsonStringMember(std::string_view object, std::string_view key) {
    const auto raw = jsonMember(object, key);
    return raw ? jsonStringValue(*raw) : std::nullopt;
}

std::optional<std::int64_t> jsonIntMember(std::string_view object, std::string_view key) {
    const auto raw = jsonMember(object, key);
    return raw ? jsonIntValue(*raw) : std::nullopt;
}

}  // namespace ddd::app::engine
