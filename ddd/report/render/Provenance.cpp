#include "ddd/report/render/Provenance.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "ddd/common/Text.h"
#include "ddd/report/model/SourceFacts.h"
#include "ddd/report/timeline/CardMerge.h"

namespace ddd::report {

namespace {

constexpr std::int64_t kNoTime = 4294967295;

void putBigEndian(std::string& out, std::uint64_t value) {
    for (int shift = 56; shift >= 0; shift -= 8) {
        out += static_cast<char>((value >> shift) & 0xFF);
    }
}

std::optional<std::int64_t> usableDownloadTime(const std::optional<CardApplicationData>& block) {
    if (!block || !block->lastCardDownload) return std::nullopt;
    const std::int64_t value = *block->lastCardDownload;
    if (value == 0 || value == kNoTime) return std::nullopt;
    return value;
}

struct FileDays {
    std::unordered_set<std::string> fingerprints;
    ProvenanceFile file;
};

FileDays describeFile(const std::filesystem::path& path, const DriverCardFile& download) {
    FileDays out;
    std::unordered_set<std::int64_t> days;
    bool seen = false;
    for (const auto* block : {&download.gen1, &download.gen2}) {
        if (!*block || !(*block)->driverActivityData) continue;
        for (const DailyActivityRecord& record : (*block)->driverActivityData->days) {
            out.fingerprints.insert(dayRecordFingerprint(record));
            days.insert(record.dayStart);
            if (!seen) {
                out.file.firstDayUtc = out.file.lastDayUtc = record.dayStart;
                seen = true;
            } else {
                out.file.firstDayUtc = std::min(out.file.firstDayUtc, record.dayStart);
                out.file.lastDayUtc = std::max(out.file.lastDayUtc, record.dayStart);
            }
        }
    }
    out.file.fileName = validUtf8(path.filename().string());
    out.file.cardDownloadUtc = usableDownloadTime(download.gen2);
    if (!out.file.cardDownloadUtc) out.file.cardDownloadUtc = usableDownloadTime(download.gen1);
    out.file.dayCount = days.size();
    return out;
}

bool sameRecord(const DayVariant& variant, const DailyActivityRecord& record) {
    return variant.day == record.dayStart && variant.presenceCounter == record.presenceCounter &&
           (variant.presenceCounterValid != 0) == record.presenceCounterValid &&
           variant.distance == record.distanceKm && variant.changes == record.changes;
}

bool hasAlternatives(const MergedDays& merged, const DailyActivityRecord& record) {
    return std::any_of(
        merged.dayConflicts.begin(), merged.dayConflicts.end(), [&](const DayConflict& conflict) {
            return std::any_of(
                conflict.variants.begin(), conflict.variants.end(),
                [&](const DayVariant& variant) { return sameRecord(variant, record); });
        });
}

}  // namespace

std::string dayRecordFingerprint(const DailyActivityRecord& record) {
    std::string out;
    out.reserve(33 + 8 * record.changes.size());
    putBigEndian(out, static_cast<std::uint64_t>(record.dayStart));
    putBigEndian(out, record.presenceCounter);
    out += static_cast<char>(record.presenceCounterValid ? 1 : 0);
    putBigEndian(out, record.distanceKm);
    putBigEndian(out, record.changes.size());
    for (const std::uint16_t word : record.changes) putBigEndian(out, word);
    return out;
}

Provenance buildProvenance(const std::vector<std::filesystem::path>& paths,
                           const std::vector<const DriverCardFile*>& downloads,
                           std::string_view driver, std::string_view card, std::uint32_t nation,
                           std::uint64_t primary) {
    Provenance out{std::string(driver), std::string(card), nation, {}, {}};
    // A download handed more than once (copies of one content read once) is described and
    // merged once; each of its positions is still a file of its own.
    std::vector<std::unordered_set<std::string>> fingerprints;  // by distinct download
    std::vector<std::size_t> distinctOf;                        // by position in out.files
    std::vector<std::size_t> firstPosition;                     // by distinct download
    std::unordered_map<const DriverCardFile*, std::size_t> seen;
    std::vector<const DriverCardFile*> toMerge;
    // Only what the analysis reads: a damaged download it sets aside is named among the gaps.
    const std::vector<const DriverCardFile*> analysed = analysedCardFiles(downloads);
    const std::unordered_set<const DriverCardFile*> analysedSet(analysed.begin(), analysed.end());
    const std::size_t n = std::min(paths.size(), downloads.size());
    for (std::size_t i = 0; i < n; ++i) {
        if (downloads[i] == nullptr || analysedSet.count(downloads[i]) == 0) continue;
        const auto [at, first] = seen.emplace(downloads[i], toMerge.size());
        if (first) {
            FileDays described = describeFile(paths[i], *downloads[i]);
            out.files.push_back(std::move(described.file));
            fingerprints.push_back(std::move(described.fingerprints));
            toMerge.push_back(downloads[i]);
            firstPosition.push_back(out.files.size() - 1);
        } else {
            ProvenanceFile copy = out.files[firstPosition[at->second]];
            copy.fileName = validUtf8(paths[i].filename().string());
            out.files.push_back(std::move(copy));
        }
        out.files.back().primary = i == primary;
        distinctOf.push_back(at->second);
    }
    if (toMerge.empty()) return out;

    const MergedCardData merged = mergeCardFiles(toMerge);
    out.days.reserve(merged.merged.days.size());
    for (const DailyActivityRecord& record : merged.merged.days) {
        ProvenanceDay day;
        day.dayUtc = record.dayStart;
        day.hasAlternatives = hasAlternatives(merged.merged, record);
        const std::string fingerprint = dayRecordFingerprint(record);
        std::vector<bool> holds(fingerprints.size());
        for (std::size_t d = 0; d < fingerprints.size(); ++d) holds[d] = fingerprints[d].contains(fingerprint);
        for (std::size_t k = 0; k < distinctOf.size(); ++k) {
            if (holds[distinctOf[k]]) day.fileIndices.push_back(k);
        }
        out.days.push_back(std::move(day));
    }
    return out;
}

}  // namespace ddd::report
