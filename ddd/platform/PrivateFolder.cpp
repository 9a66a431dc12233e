#include "ddd/platform/PrivateFolder.h"

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace ddd::platform {

std::string makePrivateFolder(const std::string& prefix) {
    std::string base;
    for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value == '/') {
            base = value;
            break;
        }
    }
    if (base.empty()) base = "/tmp";
    std::string pattern = base + "/" + prefix + "XXXXXX";
    // mkdtemp creates the folder with mode 0700 and fails when the name exists.
    if (::mkdtemp(pattern.data()) == nullptr) return {};
    return pattern;
}

void removeFolderTree(const std::string& folder) noexcept {
    if (folder.empty()) return;
    std::error_code ec;
    // remove_all removes a link itself, never what it points to.
    std::filesystem::remove_all(folder, ec);
}

}  // namespace ddd::platform
