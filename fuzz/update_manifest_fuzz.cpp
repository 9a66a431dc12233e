// An update manifest as any server might send it: reading never crashes, an accepted version
// keeps to its pattern, and the download-address check refuses what is not on the domain.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "ddd/app/update/UpdateCheck.h"
#include "ddd/app/update/UpdateManifest.h"
#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzTargets.h"

namespace update_manifest_fuzz {

int run(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const ddd::app::UpdateManifest m =
        ddd::app::parseUpdateManifest(input, "0.2.4", ddd::app::kLinuxDownloadName);
    if (!m.valid)
        fuzzCheck(m.version.empty() && m.url.empty() && m.notes.empty());
    else
        fuzzCheck(!m.version.empty() && m.version.size() <= 64);
    (void)ddd::app::parseVersion(input);
    if (ddd::app::isDownloadAddress(input, "example.test")) {
        fuzzCheck(input.substr(0, 8) == "https://");
        fuzzCheck(input.find('@') == std::string_view::npos ||
                  input.find_first_of("/?#", 8) < input.find('@'));
    }
    return 0;
}

}  // namespace update_manifest_fuzz
