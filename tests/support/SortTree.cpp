/*
 * Reads back what a sort left on disk, as maps or multisets of whole file contents, and prepares a
 * sort that meets duplicates. Contents are compared as bytes, so tests can tell whether a download
 * was lost, copied or changed wherever it ended up.
 */
#include "tests/support/SortTree.h"

#include <fstream>
#include <sstream>

#include "ddd/walk/Walk.h"

namespace ddd::testing {

std::map<std::string, std::string> SortTree::filesBelow(const std::filesystem::path& folder) {
    std::map<std::string, std::string> out;
    std::error_code ec;
    // A missing folder or a failing step ends the walk without throwing; what was read so far is
    // returned.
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
        // Skips the fixture's settings folder, which holds the file archive.
        if (name.starts_with("settings")) continue;
        if (walk::isDownloadName(std::filesystem::path(name).filename().string(), true)) out.insert(bytes);
    }
    return out;
}

std::string TrashTree::sortWithDuplicates() {
    temp.write("src/a.ddd", driverFile("Adler"));
    temp.write("src/x/a.ddd", driverFile("Adler"));
    temp.write("src/b.ddd", driverFile("Bauer"));
    temp.write("src/x/b.ddd", driverFile("Bauer"));
    const std::string reply = app::sortApplyJson(src().string(), dst().string(), false, false, false, {}, false);
    // 16 is the length of the searched key with its opening quote, so the id starts right behind
    // it.
    const auto at = reply.find("\"duplicatesId\":\"") + 16;
    return reply.substr(at, reply.find('"', at) - at);
}

}  // namespace ddd::testing
