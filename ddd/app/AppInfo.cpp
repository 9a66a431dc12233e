/*
 * Describes the running program and its system as one JSON object with name, version, system text
 * and locale. The system text is put together from single values of the os-release data and of
 * uname, which are cleaned and limited in length as they are read. A value that can't be had is an
 * empty string all the way through, and the formatting leaves it out instead of failing.
 */
#include "ddd/app/AppInfo.h"

#include "ddd/app/UiLanguage.h"
#include "ddd/common/Json.h"
#include "ddd/common/Version.h"
#include "ddd/platform/SystemInfo.h"

namespace ddd::app {

// Names starting with "uname." are looked up in uname without that prefix, others in os-release.
// Only printable ASCII is kept, so control characters and the bytes of accented letters drop out.
// A value still longer than 64 characters is given up whole rather than cut; exactly 64 is
// accepted.
std::string readSystemVersionValue(std::string_view name) {
    constexpr std::string_view kUname = "uname.";
    const std::string raw = name.substr(0, kUname.size()) == kUname
                                ? platform::unameValue(std::string(name.substr(kUname.size())))
                                : platform::osReleaseValue(std::string(name));
    std::string out;
    for (const char c : raw)
        if (static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7F) out += c;
    return out.size() > 64 ? std::string() : out;
}

// Joins the parts with commas: "Debian 12", "Linux", "6.1.0" and "x86_64" become "Debian 12, Linux
// 6.1.0, x64". Machine names other than the two translated ones stay as they are.
std::string formatSystemVersion(std::string_view distribution, std::string_view kernel,
                                std::string_view release, std::string_view machine) {
    std::string text(distribution);
    // Skips empty pieces and sets the comma only after existing text, so no missing part leaves a
    // stray separator.
    auto part = [&text](const std::string& piece) {
        if (piece.empty()) return;
        if (!text.empty()) text += ", ";
        text += piece;
    };
    std::string kernelText(kernel);
    if (!release.empty()) kernelText += (kernelText.empty() ? "" : " ") + std::string(release);
    part(kernelText);
    part(machine == "x86_64" ? "x64" : machine == "aarch64" ? "arm64" : std::string(machine));
    return text;
}

std::string systemVersionText() {
    std::string distribution = readSystemVersionValue("PRETTY_NAME");
    // Also reached when PRETTY_NAME was too long and so came back empty. NAME and VERSION are then
    // joined, and either may be missing.
    if (distribution.empty()) {
        distribution = readSystemVersionValue("NAME");
        const std::string version = readSystemVersionValue("VERSION");
        if (!version.empty()) distribution += (distribution.empty() ? "" : " ") + version;
    }
    return formatSystemVersion(distribution, readSystemVersionValue("uname.sysname"),
                               readSystemVersionValue("uname.release"), readSystemVersionValue("uname.machine"));
}

std::string appInfoJson() {
    return "{\"name\":" + jsonString(kProductName) + ",\"version\":" + jsonString(kProgramVersion) +
           ",\"os\":" + jsonString(systemVersionText()) + ",\"locale\":" + jsonString(systemLocaleName()) + "}";
}

}  // namespace ddd::app
