#include "tests/support/SortTree.h"

#include <fstream>
#include <sstream>

#include "ddd/walk/Walk.h"

namespace ddd::testing {

std::map<std::string, std::string> SortTree::filesBelow(const std::filesystem::path& folder) {
    std::map<std::string, std::string> out;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_regular_file()) continue;
        std::ifstream in(it->path(), std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        out[it->path().lexically_relative(folder).string()] = bytes.str();
    }
    return out;
}

std::multiset<std::string> SortTree::downloadContents() const {
    std::multiset<std::string> out;
    for (const auto& [name, bytes] : filesBelow(temp.path())) {
        if (name.starts_with("settings")) continue;
        if (walk::isDownloadName(std::filesystem::path(name).filename().string(), true)) out.insert(bytes);
    }
    return out;
}

}  // namespace ddd::testing
