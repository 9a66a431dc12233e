#pragma once

// The sources of one merged driver report: for every day of the merged history, which of the
// card downloads hold exactly the day record the report uses, and what each download covers.
// The sources listing is written from it.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ddd/report/model/SourceFacts.h"
#include "ddd/report/timeline/MergedCardData.h"
#include "ddd/tacho/CardDownload.h"

namespace ddd::report {

struct ProvenanceFile {
    std::string fileName;                         // last path component, UTF-8
    std::optional<std::int64_t> cardDownloadUtc;  // the card's own last-download time
    std::int64_t lastDayUtc = 0;                  // latest day start; 0 without daily records
    std::int64_t firstDayUtc = 0;                 // earliest day start; 0 without daily records
    std::uint64_t dayCount = 0;                   // distinct day starts, both generations together
    bool primary = false;                         // the download the user opened
    std::string folder{};                         // the folder it was read from, UTF-8
    // The position of the first download with the same content, when this one is a copy of it
    // (the same download found in two places); none for the first or only one.
    std::optional<std::uint64_t> copyOf{};

    friend bool operator==(const ProvenanceFile&, const ProvenanceFile&) = default;
};

struct ProvenanceDay {
    std::int64_t dayUtc = 0;
    // Positions in Provenance::files, ascending, of the files holding the merged record bit for
    // bit; may be empty.
    std::vector<std::uint64_t> fileIndices;
    // Downloads of different content held differing versions of this day, the merged one among
    // them; the two generations of one download disagreeing, or copies, are no other read.
    bool hasAlternatives = false;

    friend bool operator==(const ProvenanceDay&, const ProvenanceDay&) = default;
};

struct Provenance {
    std::string driver;
    std::string card;
    std::uint32_t nation = 0;           // tachograph nation code; 0 for none
    std::vector<ProvenanceFile> files;  // one per parsed download, in input order
    std::vector<ProvenanceDay> days;    // one per merged day, ascending
    // What each download of the report gave and lacks, and the searched folders' cut downloads
    // that name no card, as the report model holds them; set by the caller.
    std::vector<SourceFile> sources{};
    std::vector<std::string> unreadableFiles{};
    // The analysis's whole period as its other documents state it (wholePeriodText); set by the
    // caller, empty when unknown.
    std::string wholePeriod{};

    friend bool operator==(const Provenance&, const Provenance&) = default;
};

// Marks "no download was opened" for buildProvenance().
inline constexpr std::uint64_t kNoPrimary = ~std::uint64_t{0};

// The record of the downloads (null entries skipped) at the positions of `paths`; positions
// beyond the shorter list are ignored. driver, card and nation are copied from the report model
// built from the same downloads; `primary` is the input position of the opened download. The
// downloads are only read during the call.
Provenance buildProvenance(const std::vector<std::filesystem::path>& paths,
                           const std::vector<const DriverCardFile*>& downloads,
                           std::string_view driver, std::string_view card, std::uint32_t nation,
                           std::uint64_t primary = kNoPrimary);
// The same with the days of the downloads the analysis reads as its merge chose them
// (mergeCardDays over analysedCardFiles of the downloads, in any order), so that a caller that
// holds them does not have the days merged a second time while the downloads are held.
Provenance buildProvenance(const std::vector<std::filesystem::path>& paths,
                           const std::vector<const DriverCardFile*>& downloads,
                           std::string_view driver, std::string_view card, std::uint32_t nation,
                           const MergedDays& mergedDays, std::uint64_t primary = kNoPrimary);

// buildProvenance folded download by download, so that a caller may let each download go once it
// is added: the record is the same as buildProvenance's over the downloads added, with their
// positions.
class ProvenanceFold {
  public:
    ProvenanceFold(std::string_view driver, std::string_view card, std::uint32_t nation,
                   std::uint64_t primary = kNoPrimary);
    ~ProvenanceFold();
    ProvenanceFold(const ProvenanceFold&) = delete;
    ProvenanceFold& operator=(const ProvenanceFold&) = delete;

    // The download the analysis reads at input position `i`, read from `path`, in ascending
    // positions: `key` tells one download handed again (a copy read once) from another;
    // `download` is read when its key comes first, and may be null for a key added before.
    void add(std::uint64_t i, const std::filesystem::path& path, std::uint64_t key, const DriverCardFile* download);
    // The record, with the days as mergeCardDays chose them over the downloads added.
    Provenance finish(const MergedDays& merged);

  private:
    struct State;
    std::unique_ptr<State> state_;
};

// Raw bytes that equal exactly when two day records are equal in all five fields: day start,
// presence counter, counter-valid flag, distance and the change words (big-endian, 33 + 8n bytes).
std::string dayRecordFingerprint(const DailyActivityRecord& record);

}  // namespace ddd::report
