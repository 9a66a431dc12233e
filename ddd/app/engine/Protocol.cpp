/*
 * Turns the JSON texts of the DevTools pipe into plain values and back, without building a tree.
 * Incoming text passes through readDevToolsMessage or splitPayload, which validate it as a whole
 * first, because the member lookups expect valid JSON, and then copy out what they need. Outgoing
 * text is joined from pieces by commandText and htmlPageResponse: ids and names are quoted there,
 * while params and base64 go in as they stand. The start arguments, the language entry and the
 * base64 routines serve the same browser connection. Nothing is remembered between calls.
 */
#include "ddd/app/engine/Protocol.h"

#include <string.h>

#include <array>

#include "ddd/app/engine/JsonScan.h"
#include "ddd/common/Json.h"

namespace ddd::app::engine {

std::vector<std::string> pipeBrowserArguments(const std::string& program, const std::string& profile,
                                              const std::vector<std::string>& features) {
    // Debian's chromium carries only its en-US locale: date and time fields follow the page's
    // <html lang> only with this feature ("28.04.2023" and "22:00" in a German page). Turned on as
    // a feature, not as a Blink switch: the browser shows a warning bar above every page for
    // --enable-blink-features, and a locale set over the pipe (Emulation.setLocaleOverride)
    // changes the page's Intl formats but not what its fields show.
    std::string enabled = "--enable-features=LangAttributeAwareFormControlUI";
    // With the one feature "NetworkServiceInProcess2" the switch ends in
    // "LangAttributeAwareFormControlUI,NetworkServiceInProcess2".
    for (const std::string& feature : features) enabled += "," + feature;
    return {
        program,
        "--remote-debugging-pipe",
        "--user-data-dir=" + profile,
        "--no-first-run",
        "--no-default-browser-check",
        "--disable-background-networking",
        "--disable-component-update",
        "--disable-sync",
        "--disable-default-apps",
        "--disable-extensions",
        "--disable-breakpad",
        "--noerrdialogs",
        enabled,
    };
}
// Builds a colon-separated list, most wanted language first: "de-CH" gives
// "LANGUAGE=de_CH:de:en_GB", "lb" gives "lb:de:en_GB", "en" gives just "en". An empty code leaves
// only "en_GB".
std::string browserLanguageEntry(const std::string& pageLanguage) {
    std::string list;
    const auto add = [&list](const std::string& name) {
        if (name.empty()) return;
        if (!list.empty()) list += ":";
        list += name;
    };
    // Without a hyphen find returns npos, and substr then takes the whole code.
    const std::string primary = pageLanguage.substr(0, pageLanguage.find('-'));
    std::string full = pageLanguage;
    for (char& c : full)
        if (c == '-') c = '_';
    // European Portuguese rather than the browser's default Brazilian one.
    if (primary == "pt" && full == primary) full = "pt_PT";
    add(full);
    // Compared after the Portuguese rule, so a bare "pt" yields "pt_PT:pt" while a bare "de" is
    // listed once.
    if (full != primary) add(primary);
    // Luxembourg reads German where the browser has no Luxembourgish.
    if (primary == "lb") add("de");
    if (primary != "en") add("en_GB");
    return "LANGUAGE=" + list;
}

namespace {

// The first character is enough only because the raw text is cut from a message already validated:
// a valid value that begins with a brace is an object.
bool isObject(std::string_view raw) { return !raw.empty() && raw.front() == '{'; }

}  // namespace

std::optional<DevToolsMessage> readDevToolsMessage(std::string_view text) {
    if (!isJsonText(text)) return std::nullopt;
    // Valid JSON may begin with white space, so the brace is looked for behind it.
    std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos || text[first] != '{') return std::nullopt;
    DevToolsMessage message;
    if (const auto raw = jsonMember(text, "id")) {
        message.id = jsonIntValue(*raw);
        // An id that is present but no 64-bit integer rejects the message; ignoring it would let a
        // broken reply pass as an event.
        if (!message.id) return std::nullopt;
    }
    if (const auto raw = jsonMember(text, "method")) {
        auto method = jsonStringValue(*raw);
        if (!method) return std::nullopt;
        message.method = std::move(*method);
    }
    // An event with an empty method is refused too, which leaves the empty method free for
    // PrintBrowser to signal that the browser is gone.
    if (!message.id && message.method.empty()) return std::nullopt;
    if (const auto raw = jsonMember(text, "sessionId")) {
        auto session = jsonStringValue(*raw);
        if (!session) return std::nullopt;
        message.sessionId = std::move(*session);
    }
    // An absent member becomes "{}", so callers can scan params and result without a check for
    // empty text; a member of another kind rejects the whole message.
    auto objectMember = [&](std::string_view key, std::string& out) {
        const auto raw = jsonMember(text, key);
        if (!raw) {
            out = "{}";
            return true;
        }
        if (!isObject(*raw)) return false;
        out.assign(raw->data(), raw->size());
        return true;
    };
    if (!objectMember("params", message.params) || !objectMember("result", message.result))
        return std::nullopt;
    if (const auto raw = jsonMember(text, "error")) {
        if (!isObject(*raw)) return std::nullopt;
        // A reply with an error is still a well-formed message: it is returned with failed set,
        // and a missing code or message falls back to 0 or empty text.
        message.failed = true;
        message.errorCode = jsonIntMember(*raw, "code").value_or(0);
        message.errorMessage = jsonStringMember(*raw, "message").value_or("");
    }
    return message;
}

// Ids are strings here, unlike the integer ids of browser messages. A payload that is no object
// needs no test of its own, since the member lookups then find nothing.
std::optional<PageCall> splitPayload(std::string_view payload) {
    if (!isJsonText(payload)) return std::nullopt;
    PageCall call;
    auto id = jsonStringMember(payload, "id");
    auto method = jsonStringMember(payload, "method");
    const auto params = jsonMember(payload, "params");
    if (!id || !method || !params || params->empty() || params->front() != '[') return std::nullopt;
    call.id = std::move(*id);
    call.method = std::move(*method);
    call.params.assign(params->data(), params->size());
    return call;
}

// Id 7, method "Page.enable", no params and no session give
// {"id":7,"method":"Page.enable","params":{}}.
std::string commandText(std::int64_t id, std::string_view method, std::string_view params,
                        std::string_view sessionId) {
    std::string out;
    out.reserve(params.size() + method.size() + 64);
    out += "{\"id\":";
    out += std::to_string(id);
    out += ",\"method\":";
    out += jsonString(method);
    out += ",\"params\":";
    out += params.empty() ? std::string_view("{}") : params;
    if (!sessionId.empty()) {
        out += ",\"sessionId\":";
        out += jsonString(sessionId);
    }
    out += '}';
    return out;
}

void wipe(std::string& text) noexcept {
    // Unlike a plain memset, never left out as a store to memory about to be freed; a volatile
    // store per byte cost a page load most of its time in the sanitizer build.
    explicit_bzero(text.data(), text.size());
    // Must come after the overwrite, which takes its length from size(); cleared first, no byte
    // would be zeroed.
    text.clear();
}

namespace {

constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Cannot be mistaken for a real entry, since six bits reach only 63.
constexpr unsigned char kNotBase64 = 0xFF;

// Each character's six bits, kNotBase64 for the characters outside the alphabet.
constexpr std::array<unsigned char, 256> base64Values() {
    std::array<unsigned char, 256> values{};
    values.fill(kNotBase64);
    for (unsigned i = 0; i < 64; ++i) values[static_cast<unsigned char>(kBase64Alphabet[i])] = static_cast<unsigned char>(i);
    return values;
}
constexpr std::array<unsigned char, 256> kBase64Values = base64Values();

}  // namespace

// Adding 2 before the integer division rounds up to whole groups of three: 3 bytes give 4
// characters, 4 bytes give 8, none give 0.
std::size_t base64Size(std::size_t bytes) { return (bytes + 2) / 3 * 4; }

// The bytes must not be a view into out: the resize may move its buffer before they are read.
void appendBase64(std::string& out, std::string_view bytes) {
    const std::size_t start = out.size();
    // Written in place: pages of a megabyte pass through here at every load.
    out.resize(start + base64Size(bytes.size()));
    char* o = out.data() + start;
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // Three bytes form one 24-bit number that is cut into four 6-bit indexes: "Man" is
        // 0x4D616E, indexes 19, 22, 5 and 46, hence "TWFu".
        const unsigned v = (unsigned{in[i]} << 16) | (unsigned{in[i + 1]} << 8) | in[i + 2];
        *o++ = kBase64Alphabet[v >> 18];
        *o++ = kBase64Alphabet[(v >> 12) & 63];
        *o++ = kBase64Alphabet[(v >> 6) & 63];
        *o++ = kBase64Alphabet[v & 63];
    }
    // One or two bytes are left over; the missing ones count as zero bits and are marked by
    // padding: "M" gives "TQ==", "Ma" gives "TWE=".
    if (i < bytes.size()) {
        const bool two = i + 1 < bytes.size();
        const unsigned v = (unsigned{in[i]} << 16) | (two ? unsigned{in[i + 1]} << 8 : 0u);
        *o++ = kBase64Alphabet[v >> 18];
        *o++ = kBase64Alphabet[(v >> 12) & 63];
        *o++ = two ? kBase64Alphabet[(v >> 6) & 63] : '=';
        *o++ = '=';
    }
}

std::string base64(std::string_view bytes) {
    std::string out;
    appendBase64(out, bytes);
    return out;
}

std::optional<std::string> decodeBase64(std::string_view text) {
    while (!text.empty() && text.back() == '=') text.remove_suffix(1);
    // A single character left over carries six bits, too few for a byte.
    if (text.size() % 4 == 1) return std::nullopt;
    // Two leftover characters hold one byte and three hold two: the six characters "TWFuTQ" give 3
    // + 1 = 4 bytes. The loop writes through a bare pointer, so this size must be exact.
    std::string out(text.size() / 4 * 3 + (text.size() % 4 == 0 ? 0 : text.size() % 4 - 1), '\0');
    char* o = out.data();
    unsigned acc = 0;
    int bits = 0;
    for (const char c : text) {
        const unsigned char v = kBase64Values[static_cast<unsigned char>(c)];
        if (v == kNotBase64) return std::nullopt;
        // Old bits run off the top of the unsigned value harmlessly, as only the lowest bits not
        // yet written are read. Bits left after the last byte are ignored, so "TQ" and "TR" both
        // decode to "M".
        acc = (acc << 6) | v;
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            *o++ = static_cast<char>((acc >> bits) & 0xFF);
        }
    }
    return out;
}

std::string responseHeader(const char* name, const char* value) {
    return std::string("{\"name\":\"") + name + "\",\"value\":\"" + value + "\"}";
}

std::string htmlPageResponse(std::string_view requestId, std::string_view page) {
    const std::string head = "{\"requestId\":" + jsonString(requestId) +
                             ",\"responseCode\":200,\"responsePhrase\":\"OK\",\"responseHeaders\":[" +
                             responseHeader("Content-Type", "text/html; charset=utf-8") + "," +
                             responseHeader("Cache-Control", "no-store") + "],\"body\":\"";
    std::string params;
    // The 2 counts the closing quote and brace; anything added to the text must be counted here as
    // well, or the buffer grows and leaves a copy of the page behind.
    params.reserve(head.size() + base64Size(page.size()) + 2);
    params += head;
    appendBase64(params, page);
    params += "\"}";
    return params;
}

}  // namespace ddd::app::engine
