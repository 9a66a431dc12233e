#pragma once

// The dashboard's download search: which drivers have card downloads in the card folders (and
// on the drives when whole-disk scanning is on), with the number of files and the file a row
// opens: the driver's newest download that reads whole (a file set aside only when the driver
// has nothing else). Files are recognised through the archive's "corpus" section and dated
// through its "sort" section, so a repeated search reads only new or changed files.

#include <functional>
#include <string>

#include "ddd/app/settings/ScanRoots.h"
#include "ddd/walk/Walk.h"

namespace ddd::archive {
class FileArchive;
}

namespace ddd::app {

// The search over the configured card folders with the process's archive.
std::string driverSearchJson(const std::function<bool(const walk::Progress&)>& progress);
// The search over these roots with this archive (may be null).
std::string writeDriverSearchJson(const ScanRoots& roots, archive::FileArchive* archive,
                                  const std::function<bool(const walk::Progress&)>& progress);

}  // namespace ddd::app
