#pragma once

// What each download of a driver's group gave the analysis and what it lacks, so that a result
// built from incomplete data is never shown as a clean one.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ddd/report/timeline/ActivitySpan.h"
#include "ddd/tacho/CardBatch.h"
#include "ddd/tacho/CardDownload.h"
#include "ddd/tacho/CardIdentity.h"

namespace ddd::report {

enum class SourceState : std::uint8_t {
    used,     // read and analysed
    cut,      // a card download cut short: its card is known, its data is not analysed
    skipped,  // could not be read as a card download: nothing of it is analysed
    damaged,  // read, but some record failed to decode: set aside for the group's other files
    several,  // holds more than one download: nothing of it is analysed
    trailing,  // a download followed by bytes that belong to no record: nothing of it is analysed
    tampered,  // its signature check fails beside downloads whose check does not: not analysed
    stray,     // a card download with bytes of no record before or among its records: not analysed
};

struct SourceFile {
    std::string name;  // the file name, without its folder
    SourceState state = SourceState::used;
    bool firstGenerationActivity = false;   // the first-generation activity block was present
    bool secondGenerationActivity = false;  // the second-generation activity block was present
    // The records a download of its generation normally holds but this one lacks, as the
    // signature check names them.
    std::vector<std::string> missingRecords{};
    // Analysed although its signature check fails: no download of the group passes its check, so
    // what the analysis reads was changed after the download or is damaged, and every document
    // says so.
    bool failedCheck = false;
    // Of a download analysed whose signature check could not be made ("no_signatures",
    // "unknown_root", "expired", "unreadable") while another analysed download's check confirmed
    // it: that verdict, under which the file is named; empty otherwise.
    std::string unchecked{};

    friend bool operator==(const SourceFile&, const SourceFile&) = default;
};

// True when a record of the card download failed to decode: an analysis of it would be
// incomplete.
bool cardDataDamaged(const DriverCardFile& card);

// The files an analysis of a group reads: those without damaged data while the group has one,
// else all of them (so that a group of damaged files alone is refused, never read in part).
std::vector<const DriverCardFile*> analysedCardFiles(const std::vector<const DriverCardFile*>& files);

// The verdict that speaks for the downloads an analysis of the cards reads (analysedCardFiles):
// sign::groupVerdict of theirs. `verdicts[i]` is the check of `cards[i]`.
FileVerification analysedVerdict(const std::vector<const DriverCardFile*>& cards,
                                 const std::vector<FileVerification>& verdicts);

// The facts of a parsed card download: its activity blocks and the records it lacks, as its
// signature check names them.
SourceFile describeCardSource(std::string name, const FileVerification& verification,
                              const DriverCardFile& card);

// A file of the group that is not analysed, with the reason.
SourceFile unusedSource(std::string name, SourceState state);

// The state of a file set aside for its shape: several for more than one download, trailing for
// bytes of no record after it; none for a file of one whole download.
std::optional<SourceState> setAsideState(CardFileFault fault);

// Why a file of a group that does not parse as one card download is not analysed, from what
// the identity reader found in it: cut, several, trailing, else skipped.
SourceState unusedState(const CutIdentity& read);

// The facts of each parsed card download of a group, in order: a damaged one that the analysis
// sets aside (analysedCardFiles) as damaged, the others described. `verdicts[i]` is the check
// of `cards[i]`.
std::vector<SourceFile> describeParsedSources(const std::vector<std::string>& names,
                                              const std::vector<FileVerification>& verdicts,
                                              const std::vector<const DriverCardFile*>& cards);

// The facts of every requested file, in request order: the parsed ones described, those set aside
// for their failed check tampered, the others cut (a card download cut short whose card the
// records before the cut name), several (more than one download), trailing (followed by bytes
// that belong to no record) or skipped.
std::vector<SourceFile> describeGroupSources(const std::vector<std::filesystem::path>& requested,
                                             const ParsedDriverFiles& parsed);

// Marks the analysed sources (state used) whose verdict cannot be checked beside one confirmed
// authentic (sign::uncheckedBesideChecked): `verdicts[i]` is that of `sources[i]`, of a used one.
void markUnchecked(std::vector<SourceFile>& sources, const std::vector<FileVerification>& verdicts);

// Of the downloads analysed together, those every document names with their check's verdict, in
// order: each whose check fails (`failedCheck`; set aside unless all of them fail) and each that
// cannot be checked beside one confirmed authentic (`unchecked`). `verdicts[i]` is the check of
// the download named `names[i]`.
std::vector<SourceFile> sourcesNamedForTheirCheck(const std::vector<std::string>& names,
                                                  const std::vector<FileVerification>& verdicts);

// True when the file gave everything a download of its kind holds, and was checked where the
// group's others were.
bool sourceComplete(const SourceFile& source);

// A card record as a missing-record entry names it: "EF 0x0504 (Gen1)" is record 0x0504 of the
// first generation, "EF 0x0504" of the second; none for any other entry.
struct NamedCardRecord {
    std::uint16_t fid = 0;
    int generation = 0;
};
std::optional<NamedCardRecord> namedCardRecord(std::string_view entry);

// True when the analysis reads what the entry names. Current usage, the vehicle units used and
// the GNSS positions are not read: a download without them lacks them, but its analysis is whole.
bool missingRecordFeedsAnalysis(std::string_view entry);

// True when the file gave the analysis everything it reads: analysed, with activity data, and
// lacking no record that the analysis reads.
bool sourceGivesWholeAnalysis(const SourceFile& source);

// True when one of the spans holds a known activity: a period without one has no activity data,
// whatever its violation count says.
bool holdsActivityData(const std::vector<ActivitySpan>& spans);

// "used", "cut", "skipped", "damaged", "multiple", "trailing", "stray" or "tampered": the word the
// analysis JSON carries.
const char* sourceStateKey(SourceState state);

}  // namespace ddd::report
