#pragma once

// What the dashboard hands to a finder process it starts: folders to search and what to look
// up. It travels in a small file in the settings folder, "finder-start-TOKEN.txt", written once
// with exclusive creation (0600), taken at most once (the reader deletes it before it looks at
// the content) and accepted only within 600 seconds of its writing. The token on the command
// line only ties one start to one file.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "ddd/app/finder/FinderPreset.h"

namespace ddd::app {

struct FinderHandover {
    std::vector<std::string> folders;      // searched with their subfolders
    FinderPreset preset;
    std::vector<std::string> flatFolders;  // searched without their subfolders
};

inline constexpr std::int64_t kHandoverAgeLimit = 600;

// The folder of settings.txt; throws when it cannot be formed.
std::filesystem::path finderHandoverFolder();

// Writes a new hand-over file (up to 4 fresh tokens); true with its token. Never throws.
bool writeFinderHandover(const FinderHandover& handover, std::string& token);
// Reads and deletes the file of the token; true with the record. Never throws.
bool takeFinderHandover(const std::string& token, FinderHandover& handover);
// The reader itself, with the time as seconds since 1970.
bool readFinderHandover(const std::filesystem::path& file, std::int64_t now, FinderHandover& handover,
                        std::int64_t ageLimit);
// Deletes the file of a well-formed token; never throws.
void removeFinderHandover(const std::string& token);
// Deletes links named like hand-over files and such files older than the limit; the count.
std::uint32_t purgeFinderHandovers(const std::filesystem::path& folder, std::int64_t ageLimit) noexcept;

// The file text of a record (folders holding CR, LF or NUL left out, those bytes removed from
// the preset values).
std::string formatFinderHandover(const FinderHandover& handover, std::int64_t created);
// 16 lower-case hexadecimal digits.
bool isHandoverToken(const std::string& token);

// True when the preset asks for nothing.
bool isEmptyPreset(const FinderPreset& preset);

// A preset value as it may travel: control bytes and DEL removed, at most 200 bytes ending on
// a whole UTF-8 character, blanks trimmed at both ends.
std::string cleanPresetValue(const std::string& text);

}  // namespace ddd::app
