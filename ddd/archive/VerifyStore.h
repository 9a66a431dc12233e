#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "ddd/archive/FileArchive.h"
#include "ddd/tacho/GroupVerdicts.h"
#include "ddd/tacho/Verdict.h"

// The signature verdicts kept in the archive's "verify" section, under each file's mark (FileStat,
// with the change time) taken before its bytes were read: a file whose bytes changed is checked
// again even when its size and modification time were put back.
namespace ddd::archive {

// 3: the entries keep the records a download lacks and whether a card download is damaged.
// 4: whether the file's certificates belong together; a second-generation card's download
// without its first-generation part lists what it lacks.
// 5: a file of more than one download is no authentic card download.
// 6: a file of more than one download is checked download by download ("several_downloads"
// unless one's own signatures fail); a download followed by bytes of no record, zero bytes
// included, is "trailing_bytes". 7: the mark holds both the modification and the change time,
// taken before the bytes were read; a unit file of two downloads is checked download by download;
// a certificate that is there but does not parse, or does not open under the key above it, fails
// the check ("tampered", kept before as "unreadable"); zero bytes or records of identifier 0000
// before or among a card download's records are "trailing_bytes" too. 8: those are
// "stray_bytes".
inline constexpr std::uint32_t kVerifySchema = 8;

// The verdict of each download, in order (bytes[i] read from paths[i] under marks[i]): the
// stored one while the file has the mark its read opened it with, else a fresh check, which is
// stored under that mark when the file still has it after the check; one save for all of them.
// A file that cannot be looked at, has no mark or changed since it was opened is checked and
// nothing is stored. `checked`, when given, counts the downloads checked afresh.
std::vector<FileVerification> archivedVerdicts(FileArchive& archive,
                                               const std::vector<std::filesystem::path>& paths,
                                               const std::vector<std::span<const std::uint8_t>>& bytes,
                                               const std::vector<sign::ReadMark>& marks,
                                               std::size_t* checked = nullptr);

// The verdict of one file, read here: the one `section` ("verify", may be null) keeps under the
// file's mark taken before its bytes are read, else a fresh check of them, put in the section
// under that mark while the file still has it; the caller saves. None when the file cannot be
// looked at or read. `answered`, when given, tells whether the section answered.
std::optional<FileVerification> verdictOfFile(Section* section, const std::filesystem::path& path,
                                              bool* answered = nullptr);

}  // namespace ddd::archive
