// Outside path texts and the mount table through the walk's text rules: nothing may crash, a
// key is its own key, and every drive found is an absolute mount point of the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "ddd/app/search/SetupPlaces.h"
#include "ddd/app/settings/ScanRoots.h"
#include "ddd/walk/MountInfo.h"
#include "ddd/walk/PathText.h"
#include "ddd/walk/Policy.h"
#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzTargets.h"

namespace walk_paths_fuzz {

int run(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    const std::string key = ddd::walk::pathKey(text);
    fuzzCheck(ddd::walk::pathKey(key) == key);
    fuzzCheck(text.empty() == key.empty());
    fuzzCheck(ddd::walk::normalPath(text) == (text.empty() ? std::string() : key));
    const std::string trimmed = ddd::walk::trimmedPath(text).native();
    fuzzCheck(trimmed.size() <= text.size());
    fuzzCheck(ddd::walk::keyIsSameOrInside(key, key) == !key.empty());
    ddd::walk::isPolicySkipped(text);
    ddd::walk::isBroadRoot(text);
    const std::size_t half = text.size() / 2;
    ddd::walk::TrashPlaces trash;
    trash.homeKey = ddd::walk::pathKey(text.substr(0, half));
    const bool inTrash = ddd::walk::liesInTrash(trash, text);
    // A path inside a Trash folder lies in a Trash.
    if (ddd::walk::isTrashFolder(trash, text.substr(0, half), text.substr(half)) &&
        text.substr(half).find('/') == std::string::npos) {
        fuzzCheck(
            ddd::walk::liesInTrash(trash, text.substr(0, half) + "/" + text.substr(half) + "/x"));
    }
    static_cast<void>(inTrash);
    ddd::app::isSameOrInside(text.substr(0, half), text.substr(half));
    ddd::app::isPathPrefix(text.substr(0, half), text.substr(half));

    const auto mounts = ddd::walk::parseMountInfo(text);
    for (const auto& drive : ddd::app::drivesOfMounts(mounts)) {
        fuzzCheck(!drive.path.empty() && drive.path.native()[0] == '/');
    }
    ddd::app::parseUserDirs(text, "/home/a");
    return 0;
}

}  // namespace walk_paths_fuzz
