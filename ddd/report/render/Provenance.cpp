#include "ddd/report/render/Provenance.h"

#include <algorithm>
#include <cstring>
#include <map>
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

// The fingerprints of each day a download holds, sorted (a download of both generations may
// hold two versions of a day).
using DayVersions = std::map<std::int64_t, std::vector<std::string>>;

struct FileDays {
    DayVersions versions;
    ProvenanceFile file;
};

FileDays describeFile(const std::filesystem::path& path, const DriverCardFile& download) {
    FileDays out;
    bool seen = false;
    for (const auto* block : {&download.gen1, &download.gen2}) {
        if (!*block || !(*block)->driverActivityData) continue;
        for (const DailyActivityRecord& record : (*block)->driverActivityData->days) {
            std::vector<std::string>& versions = out.versions[record.dayStart];
            std::string fingerprint = dayRecordFingerprint(record);
            if (std::find(versions.begin(), versions.end(), fingerprint) == versions.end()) {
                versions.insert(std::upper_bound(versions.begin(), versions.end(), fingerprint),
                                std::move(fingerprint));
            }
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
    out.file.folder = validUtf8(path.parent_path().string());
    out.file.cardDownloadUtc = usableDownloadTime(download.gen2);
    if (!out.file.cardDownloadUtc) out.file.cardDownloadUtc = usableDownloadTime(download.gen1);
    out.file.dayCount = out.versions.size();
    return out;
}

// Record for record the same bytes: the same download, wherever it was found. A download known
// only by its decoded blocks (no records) is nobody's copy.
bool sameContent(const DriverCardFile& a, const DriverCardFile& b) {
    if (a.records.empty() || a.records.size() != b.records.size()) return false;
    for (std::size_t i = 0; i < a.records.size(); ++i) {
        const TlvRecord& x = a.records[i];
        const TlvRecord& y = b.records[i];
        if (x.fid != y.fid || x.appendix != y.appendix || x.length != y.length) return false;
        if (x.length != 0 && std::memcmp(x.value, y.value, static_cast<std::size_t>(x.length)) != 0)
            return false;
    }
    return true;
}

// Two downloads that are not copies of each other hold this day in different versions.
bool otherReadDiffers(const std::vector<FileDays>& described, std::int64_t day) {
    const std::vector<std::string>* first = nullptr;
    for (const FileDays& file : described) {
        if (file.file.copyOf) continue;
        const auto held = file.versions.find(day);
        if (held == file.versions.end()) continue;
        if (first == nullptr) {
            first = &held->second;
        } else if (*first != held->second) {
            return true;
        }
    }
    return false;
}

bool holds(const FileDays& file, std::int64_t day, const std::string& fingerprint) {
    const auto held = file.versions.find(day);
    return held != file.versions.end() &&
           std::binary_search(held->second.begin(), held->second.end(), fingerprint);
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
    // merged once; each of its positions is still a file of its own, named with its folder.
    std::vector<FileDays> described;          // by distinct download
    std::vector<const DriverCardFile*> toMerge;  // by distinct download
    std::vector<std::size_t> distinctOf;      // by position in out.files
    std::unordered_map<const DriverCardFile*, std::size_t> seen;
    // Only what the analysis reads: a damaged download it sets aside is named among the gaps.
    const std::vector<const DriverCardFile*> analysed = analysedCardFiles(downloads);
    const std::unordered_set<const DriverCardFile*> analysedSet(analysed.begin(), analysed.end());
    const std::size_t n = std::min(paths.size(), downloads.size());
    for (std::size_t i = 0; i < n; ++i) {
        if (downloads[i] == nullptr || analysedSet.count(downloads[i]) == 0) continue;
        const auto [at, first] = seen.emplace(downloads[i], described.size());
        ProvenanceFile file;
        if (first) {
            described.push_back(describeFile(paths[i], *downloads[i]));
            toMerge.push_back(downloads[i]);
            file = described.back().file;
        } else {
            file = described[at->second].file;
            file.fileName = validUtf8(paths[i].filename().string());
            file.folder = validUtf8(paths[i].parent_path().string());
        }
        file.primary = i == primary;
        // A copy: the same bytes as an earlier file that is no copy itself.
        file.copyOf.reset();
        for (std::size_t k = 0; k < out.files.size(); ++k) {
            if (out.files[k].copyOf) continue;
            if (distinctOf[k] == at->second || sameContent(*toMerge[distinctOf[k]], *downloads[i])) {
                file.copyOf = k;
                break;
            }
        }
        if (first) described.back().file.copyOf = file.copyOf;
        out.files.push_back(std::move(file));
        distinctOf.push_back(at->second);
    }
    if (toMerge.empty()) return out;

    const MergedCardData merged = mergeCardFiles(toMerge);
    out.days.reserve(merged.merged.days.size());
    for (const DailyActivityRecord& record : merged.merged.days) {
        ProvenanceDay day;
        day.dayUtc = record.dayStart;
        day.hasAlternatives =
            hasAlternatives(merged.merged, record) && otherReadDiffers(described, record.dayStart);
        const std::string fingerprint = dayRecordFingerprint(record);
        std::vector<bool> held(described.size());
        for (std::size_t d = 0; d < described.size(); ++d) held[d] = holds(described[d], record.dayStart, fingerprint);
        for (std::size_t k = 0; k < distinctOf.size(); ++k) {
            if (held[distinctOf[k]]) day.fileIndices.push_back(k);
        }
        out.days.push_back(std::move(day));
    }
    return out;
}

}  // namespace ddd::report
