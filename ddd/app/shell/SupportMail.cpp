/*
 * Turns a kind of mail service, a subject and a body into one link that opens a prepared message
 * to support. The kind only chooses how the link begins. Both texts are then cleaned, cut and
 * percent-encoded in that order, so the limits count bytes of text and a "%XX" group is never cut
 * in half.
 */
#include "ddd/app/shell/SupportMail.h"

#include "ddd/common/Text.h"

namespace ddd::app {
namespace {

// At most n bytes, cut before a continuation byte's character and never between CR and LF.
std::string cutTo(std::string text, std::size_t n) {
    if (text.size() <= n) return text;
    // text[cut] is the first byte dropped. If a two-byte character fills bytes 199 and 200 and n
    // is 200, the cut moves back to 199 and the whole character goes.
    std::size_t cut = n;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    // Must come before the next test, which reads text[cut - 1].
    if (cut == 0) return {};
    if (text[cut - 1] == '\r' && text[cut] == '\n') --cut;
    text.resize(cut);
    return text;
}

}  // namespace

std::string percentEncode(std::string_view text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    for (const char ch : text) {
        const unsigned char c = static_cast<unsigned char>(ch);
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                           c == '-' || c == '.' || c == '_' || c == '~';
        if (plain) {
            out += ch;
        } else {
            out += '%';
            // The byte is unsigned here, so both table indexes stay within 0 to 15: 0xE4 gives
            // "%E4".
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

std::string supportMailLink(std::string_view kind, std::string_view subject, std::string_view body) {
    const std::string encodedAddress = percentEncode(kSupportMailAddress);
    std::string link;
    if (kind == "mail") {
        link = std::string("mailto:") + kSupportMailAddress + "?subject=";
    } else if (kind == "gmail") {
        link = "https://mail.google.com/mail/?view=cm&fs=1&to=" + encodedAddress + "&su=";
    } else if (kind == "outlook") {
        link = "https://outlook.office.com/mail/deeplink/compose?to=" + encodedAddress + "&subject=";
    } else {
        return {};
    }
    std::string oneLine = cleanUserText(subject, false);
    for (char& c : oneLine)
        if (c == '\t' || c == '\n') c = ' ';
    link += percentEncode(cutTo(std::move(oneLine), 200));
    link += "&body=";
    link += percentEncode(cutTo(cleanUserText(body, true), 1200));
    return link;
}

}  // namespace ddd::app
