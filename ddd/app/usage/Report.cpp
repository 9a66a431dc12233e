/*
 * Builds the JSON report from an install id and day counters, and sends it through a function the
 * caller supplies. Upload and deletion share the same body, the deletion with an empty day list.
 * Nothing is kept between calls: the outcome of an upload goes back through the result and noMore,
 * and the caller decides what to drop.
 */
#include "ddd/app/usage/Report.h"

#include "ddd/app/engine/MakerAddresses.h"
#include "ddd/common/System.h"
#include "ddd/common/Text.h"
#include "ddd/common/Version.h"

namespace ddd::app::usage {
namespace {

// Quotes, backslashes and control characters are left out, so an accepted value can stand in a
// JSON string as it is.
bool isTokenChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '+' || c == '-';
}

// The value when it has 1 to maxLength token characters, else the fallback.
std::string_view token(std::string_view value, std::size_t maxLength, std::string_view fallback) {
    if (value.empty() || value.size() > maxLength) return fallback;
    for (const char c : value) {
        if (!isTokenChar(c)) return fallback;
    }
    return value;
}

std::string_view osName(std::string_view os) {
    return os == "windows" || os == "macos" || os == "linux" ? os : std::string_view("linux");
}

}  // namespace

std::string newInstallId() {
    unsigned char bytes[16];
    // On failure the empty text fails isInstallId(), which is how callers notice it. Otherwise 16
    // bytes give the 32 digits that check asks for.
    if (!fillRandom(bytes, sizeof bytes)) return {};
    return hexLower(bytes, sizeof bytes);
}

std::string endpoint() { return addressOrOverride("DDD_USAGE_URL", kUsageEndpointBase); }

std::string reportJson(std::string_view installId, const Days& days, std::string_view app,
                       std::string_view os, std::string_view lang) {
    std::string out = "\"install\":\"";
    // An id of the wrong form leaves "install":"", so the JSON stays well formed.
    if (isInstallId(installId)) out += installId;
    out += "\",\"app\":\"";
    out += token(app, 32, "0.0.0");
    out += "\",\"os\":\"";
    out += osName(os);
    out += "\",\"lang\":\"";
    out += token(lang, 8, "de");
    out += "\",\"days\":[";
    out += joinValidDays(days, [](const std::string& key, const Counters& counters) {
        return "{\"d\":\"" + key + "\",\"c\":" + countersJson(counters) + "}";
    });
    return out + "]";
}

std::string reportBody(std::string_view installId, const Days& days, std::string_view app,
                       std::string_view os, std::string_view lang) {
    return "{" + reportJson(installId, days, app, os, lang) + "}";
}

bool postReport(const http::PostFunction& send, const std::string& base, std::string_view installId,
                const Days& days, std::string_view lang, bool& noMore) {
    // Set first, so the early returns below leave it false whatever the caller passed in.
    noMore = false;
    if (!send || days.empty() || !isInstallId(installId)) return false;
    int status = 0;
    std::string answer;
    if (!send(base + "/v1/stats", reportBody(installId, days, kProgramVersion, kOsName, lang),
              kRequestTimeoutMs, status, answer) ||
        status != 200 || answer.empty())
        return false;
    // Read before "ok" is judged: an answer with "ok":false and "send":false returns false and
    // still tells the caller to stop. Both searches match the exact text, without a blank after
    // the colon.
    noMore = answer.find("\"send\":false") != std::string::npos;
    return answer.find("\"ok\":true") != std::string::npos;
}

void sendDelete(const http::PostFunction& send, const std::string& base,
                const std::string& installId) {
    if (!send || !isInstallId(installId)) return;
    int status = 0;
    std::string answer;
    send(base + "/v1/stats/delete", reportBody(installId, {}, kProgramVersion, kOsName, "de"),
         kRequestTimeoutMs, status, answer);
}

}  // namespace ddd::app::usage
