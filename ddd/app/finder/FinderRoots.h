#pragma once

// The saved folders of the driver lookup (finderRoot): what finder windows scanned, so the next
// one opened from the dashboard searches them again.

#include <string>
#include <vector>

namespace ddd::app {

struct AppSettings;

// Adds the folders of a finished finder scan, in order: a folder is skipped when it is empty,
// holds a line break or a NUL byte, is not an absolute path other than "/", lies in a card,
// vehicle-unit or saved folder already, or is too large; saved folders inside it are replaced by
// it. Writes only when a folder was added; failures are swallowed.
void rememberFinderRootsInSettings(const std::vector<std::string>& folders);

// The folders the first-run step chose, which a finder window without folders offers: the
// settings' card and vehicle-unit folders, each once and in that order, without the empty and
// the too large ones and without those `searched` covers (the same folder or one inside it).
std::vector<std::string> offeredFinderFolders(const AppSettings& settings, const std::vector<std::string>& searched);

// The dashboard's start-up clean-up: drops saved folders that are too large (the root, the home
// folder or one above it) and writes one "settings: " line with the counts when it dropped any.
void dropTooLargeFinderRootsInSettings();

}  // namespace ddd::app
