#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ddd/platform/FileStatus.h"
#include "ddd/tacho/Verdict.h"

// The signature verdicts of a group of downloads (one driver's or one vehicle's): how they are
// found, which downloads a group analysis sets aside for a failed check, and the one verdict that
// speaks for the downloads analysed.
namespace ddd::sign {

// A download's file as the open of its read found it, before its bytes were read: a verdict is
// kept for those bytes only under this mark, and only while the file still has it. None when it
// is not known: the download is checked and nothing is kept.
using ReadMark = std::optional<platform::FileStatus>;

// The verdict of each download, in order; bytes[i] was read from paths[i] under marks[i].
using VerdictLookup = std::function<std::vector<FileVerification>(
    const std::vector<std::filesystem::path>& paths, const std::vector<std::span<const std::uint8_t>>& bytes,
    const std::vector<ReadMark>& marks)>;

// Process-wide, set once at start before any analysis runs: the program answers from its
// archive while a file is unchanged. Without one (an empty function), every download is checked.
void setVerdictLookup(VerdictLookup lookup);

// The verdicts through the lookup in force.
std::vector<FileVerification> downloadVerdicts(const std::vector<std::filesystem::path>& paths,
                                               const std::vector<std::span<const std::uint8_t>>& bytes,
                                               const std::vector<ReadMark>& marks);

// Every download checked afresh, on several threads.
std::vector<FileVerification> checkDownloads(const std::vector<std::span<const std::uint8_t>>& bytes);

// The check fails: a signature does not verify or a record lacks its signature, or the file's
// certificates do not belong together: the download was changed after it was made. A download
// that merely cannot be verified (no signatures, an unknown root, an expired certificate, a
// signature structure that cannot be read) does not fail; it is analysed, never called authentic.
bool checkFails(const FileVerification& verification);

// The downloads a group analysis sets aside for their check, in order: each whose check fails
// while another download's of the group does not. Downloads whose checks all fail are analysed
// under their own verdict, as one opened alone is.
std::vector<bool> setAsideForCheck(const std::vector<FileVerification>& verdicts);
// The same from whether each download's check fails (checkFails), as a scan keeps it.
std::vector<bool> setAsideForCheck(const std::vector<bool>& fails);

// A download whose check could not be made: no signatures, an unknown root, an expired or
// missing certificate. Analysed, never called authentic.
bool cannotBeChecked(const FileVerification& verification);

// Of the downloads analysed together, each that cannot be checked while another's check
// confirmed it authentic: named with its own verdict wherever the group's files are named.
std::vector<bool> uncheckedBesideChecked(const std::vector<FileVerification>& analysed);

// The verdict that speaks for every download analysed together: authentic only when each is;
// else that of the download with the gravest verdict (tampered, unreadable, expired, unknown
// root, no signatures, no known file; the first of equals), lacking the records that every one
// of them lacks, and marked when one cannot be checked beside one that was confirmed
// (`uncheckedBeside`). Empty input gives the verdict of no file.
FileVerification groupVerdict(const std::vector<FileVerification>& analysed);

// The word of a set-aside download's verdict in the analysis replies: "tampered".
inline constexpr const char* kFailedCheckKey = "tampered";

}  // namespace ddd::sign
