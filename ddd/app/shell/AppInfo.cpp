/*
 * Describes the program and the system it runs on as one JSON object. The system text is gathered
 * by systemVersionText from single named values and joined by formatSystemVersion, which works on
 * its arguments alone.
 */
#include "ddd/app/shell/AppInfo.h"

#include "ddd/app/shell/UiLanguage.h"
#include "ddd/common/Json.h"
#include "ddd/common/Version.h"
#include "ddd/platform/OsRelease.h"

namespace ddd::app {

std::string formatSystemVersion(std::string_view distribution, std::string_view kernel,
                                std::string_view release, std::string_view machine) {
    std::string text(distribution);
    // Puts ", " only between pieces that are not empty. "Debian 12", "Linux", "6.1" and "x86_64"
    // give "Debian 12, Linux 6.1, x64"; without a distribution the text starts at "Linux".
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
    std::string distribution = platform::readWindowsVersionValue("PRETTY_NAME");
    // NAME and VERSION are only the fallback; if just one of them is there, it stands without an
    // extra blank.
    if (distribution.empty()) {
        distribution = platform::readWindowsVersionValue("NAME");
        const std::string version = platform::readWindowsVersionValue("VERSION");
        if (!version.empty()) distribution += (distribution.empty() ? "" : " ") + version;
    }
    return formatSystemVersion(distribution, platform::readWindowsVersionValue("uname.sysname"),
                               platform::readWindowsVersionValue("uname.release"), platform::readWindowsVersionValue("uname.machine"));
}

std::string appInfoJson() {
    return "{\"name\":" + jsonString(kProductName) + ",\"version\":" + jsonString(kProgramVersion) +
           ",\"os\":" + jsonString(systemVersionText()) + ",\"locale\":" + jsonString(systemLocaleName()) + "}";
}

}  // namespace ddd::app
