#include "ddd/report/render/Provenance.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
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

// Each day fingerprint once, however many downloads hold the day: overlapping downloads hold
// most of their days alike. Its strings never move, so one is known by its address.
using Fingerprints = std::unordered_set<std::string>;

const std::string* fingerprintIn(Fingerprints& fingerprints, std::string fingerprint) {
    return &*fingerprints.insert(std::move(fingerprint)).first;
}

// A day a download holds and the fingerprint of one version of it (a download of both
// generations may hold two versions of a day).
struct DayVersion {
    std::int64_t day = 0;
    const std::string* fingerprint = nullptr;
};

bool dayVersionLess(const DayVersion& a, const DayVersion& b) {
    return a.day != b.day ? a.day < b.day : *a.fingerprint < *b.fingerprint;
}

// The versions of every day a download holds, by day and fingerprint, each once.
using DayVersions = std::vector<DayVersion>;

struct FileDays {
    DayVersions versions;
    ProvenanceFile file;
};

FileDays describeFile(const std::filesystem::path& path, const DriverCardFile& download,
                      Fingerprints& fingerprints) {
    FileDays out;
    bool seen = false;
    for (const auto* block : {&download.gen1, &download.gen2}) {
        if (!*block || !(*block)->driverActivityData) continue;
        for (const DailyActivityRecord& record : (*block)->driverActivityData->days) {
            out.versions.push_back({record.dayStart, fingerprintIn(fingerprints, dayRecordFingerprint(record))});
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
    std::sort(out.versions.begin(), out.versions.end(), dayVersionLess);
    out.versions.erase(std::unique(out.versions.begin(), out.versions.end(),
                                   [](const DayVersion& a, const DayVersion& b) {
                                       return a.day == b.day && a.fingerprint == b.fingerprint;
                                   }),
                       out.versions.end());
    for (std::size_t k = 0; k < out.versions.size(); ++k) {
        if (k == 0 || out.versions[k - 1].day != out.versions[k].day) ++out.file.dayCount;
    }
    return out;
}

// Who holds one day, folded download by download as each is described, so that no download's
// days are kept once it is described: for each version the downloads holding it, and whether
// two downloads that are no copies hold the day in different sets of versions.
struct DayHolders {
    std::vector<std::pair<const std::string*, std::vector<std::uint32_t>>> versions;
    std::vector<const std::string*> firstRead;  // the versions of the first download that is no copy
    bool readsDiffer = false;
};

using HoldersByDay = std::unordered_map<std::int64_t, DayHolders>;

// `versions` are the download's, sorted by day and fingerprint; `distinct` its number.
void foldHolders(HoldersByDay& byDay, const DayVersions& versions, std::uint32_t distinct, bool isCopy) {
    for (std::size_t k = 0; k < versions.size();) {
        const std::int64_t day = versions[k].day;
        DayHolders& holders = byDay[day];
        std::vector<const std::string*> read;
        for (; k < versions.size() && versions[k].day == day; ++k) {
            const std::string* fingerprint = versions[k].fingerprint;
            read.push_back(fingerprint);
            const auto held = std::find_if(holders.versions.begin(), holders.versions.end(),
                                           [&](const auto& version) { return version.first == fingerprint; });
            if (held == holders.versions.end()) {
                holders.versions.push_back({fingerprint, {distinct}});
            } else {
                held->second.push_back(distinct);
            }
        }
        if (isCopy) continue;
        if (holders.firstRead.empty()) {
            holders.firstRead = std::move(read);
        } else if (holders.firstRead != read) {
            holders.readsDiffer = true;
        }
    }
}

// Record for record the same bytes: the same download, wherever it was found. A download known
// only by its decoded blocks (no records) is the copy of none but itself (a batch read each
// content once names each copy with the one download read for it).
bool sameContent(const DriverCardFile& a, const DriverCardFile& b) {
    if (&a == &b) return true;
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

// A digest of what sameContent compares, so that only downloads of equal digest are compared.
std::size_t contentDigest(const DriverCardFile& download) {
    if (download.records.empty()) return std::hash<const DriverCardFile*>{}(&download);
    std::size_t digest = download.records.size();
    const auto mix = [&digest](std::size_t value) { digest ^= value + 0x9e3779b97f4a7c15ULL + (digest << 6) + (digest >> 2); };
    for (const TlvRecord& record : download.records) {
        mix((std::size_t{record.fid} << 16) | (std::size_t{record.appendix} << 8));
        mix(record.length);
        mix(std::hash<std::string_view>{}(std::string_view(reinterpret_cast<const char*>(record.value),
                                                           static_cast<std::size_t>(record.length))));
    }
    return digest;
}

bool sameRecord(const DayVariant& variant, const DailyActivityRecord& record) {
    return variant.day == record.dayStart && variant.presenceCounter == record.presenceCounter &&
           (variant.presenceCounterValid != 0) == record.presenceCounterValid &&
           variant.distance == record.distanceKm && variant.changes == record.changes;
}

// The versions the downloads disagree on, by day.
using VariantsByDay = std::unordered_map<std::int64_t, std::vector<const DayVariant*>>;

VariantsByDay variantsByDay(const MergedDays& merged) {
    VariantsByDay out;
    for (const DayConflict& conflict : merged.dayConflicts)
        for (const DayVariant& variant : conflict.variants) out[variant.day].push_back(&variant);
    return out;
}

bool hasAlternatives(const VariantsByDay& variants, const DailyActivityRecord& record) {
    const auto found = variants.find(record.dayStart);
    return found != variants.end() &&
           std::any_of(found->second.begin(), found->second.end(),
                       [&](const DayVariant* variant) { return sameRecord(*variant, record); });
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

struct ProvenanceFold::State {
    Provenance out;
    std::uint64_t primary = kNoPrimary;
    Fingerprints fingerprints;  // of the days of every download described
    HoldersByDay holdersOf;     // of every day described
    // By distinct download: the download as handed, read again only while its records are there
    // to be compared (a caller that lets downloads go hands them without records).
    std::vector<const DriverCardFile*> handed;
    std::vector<std::size_t> distinctOf;                  // by position in out.files
    std::vector<std::vector<std::uint64_t>> positionsOf;  // by distinct download, ascending
    std::unordered_map<std::uint64_t, std::size_t> seen;  // distinct download by the caller's key
    // The positions that are no copy of a download with records, by their content's digest,
    // ascending: a file is compared only with those of its digest, so the search for copies grows
    // with the files, not their square. A download without records is the copy of none but itself.
    std::unordered_map<std::size_t, std::vector<std::uint64_t>> originals;
    std::vector<std::optional<std::uint64_t>> firstOriginal;  // by distinct download
};

ProvenanceFold::ProvenanceFold(std::string_view driver, std::string_view card, std::uint32_t nation,
                               std::uint64_t primary)
    : state_(std::make_unique<State>()) {
    state_->out = Provenance{std::string(driver), std::string(card), nation, {}, {}};
    state_->primary = primary;
}

ProvenanceFold::~ProvenanceFold() = default;

void ProvenanceFold::add(std::uint64_t i, const std::filesystem::path& path, std::uint64_t key,
                         const DriverCardFile* download) {
    State& st = *state_;
    Provenance& out = st.out;
    const auto [at, first] = st.seen.emplace(key, st.handed.size());
    ProvenanceFile file;
    const std::size_t distinct = at->second;
    DayVersions versions;
    if (first) {
        FileDays described = describeFile(path, *download, st.fingerprints);
        versions = std::move(described.versions);
        file = std::move(described.file);
        st.handed.push_back(download);
        st.positionsOf.emplace_back();
        st.firstOriginal.emplace_back();
    } else {
        file = out.files[st.positionsOf[distinct].front()];
        file.fileName = validUtf8(path.filename().string());
        file.folder = validUtf8(path.parent_path().string());
    }
    file.primary = i == st.primary;
    // A copy: the same bytes as the earliest file that is no copy itself (the same download
    // handed again, or another of the same records).
    file.copyOf = st.firstOriginal[distinct];
    const bool withRecords = download != nullptr && !download->records.empty();
    std::vector<std::uint64_t>* sameDigest = withRecords ? &st.originals[contentDigest(*download)] : nullptr;
    if (sameDigest != nullptr) {
        for (const std::uint64_t k : *sameDigest) {
            if (file.copyOf && *file.copyOf < k) break;
            if (sameContent(*st.handed[st.distinctOf[k]], *download)) {
                file.copyOf = k;
                break;
            }
        }
    }
    const std::uint64_t position = out.files.size();
    if (!file.copyOf) {
        if (sameDigest != nullptr) sameDigest->push_back(position);
        st.firstOriginal[distinct] = position;
    }
    if (first) foldHolders(st.holdersOf, versions, static_cast<std::uint32_t>(distinct), file.copyOf.has_value());
    out.files.push_back(std::move(file));
    st.distinctOf.push_back(distinct);
    st.positionsOf[distinct].push_back(position);
}

Provenance ProvenanceFold::finish(const MergedDays& merged) {
    State& st = *state_;
    Provenance out = std::move(st.out);
    if (out.files.empty()) return out;
    const Fingerprints& fingerprints = st.fingerprints;
    const HoldersByDay& holdersOf = st.holdersOf;
    const std::vector<std::vector<std::uint64_t>>& positionsOf = st.positionsOf;
    const VariantsByDay variants = variantsByDay(merged);
    out.days.reserve(merged.days.size());
    for (const DailyActivityRecord& record : merged.days) {
        ProvenanceDay day;
        day.dayUtc = record.dayStart;
        const auto found = holdersOf.find(record.dayStart);
        if (found != holdersOf.end()) {
            const DayHolders& holders = found->second;
            day.hasAlternatives = holders.readsDiffer && hasAlternatives(variants, record);
            const auto held = fingerprints.find(dayRecordFingerprint(record));
            for (const auto& [fingerprint, distincts] : holders.versions) {
                if (held == fingerprints.end() || fingerprint != &*held) continue;
                for (const std::uint32_t d : distincts)
                    day.fileIndices.insert(day.fileIndices.end(), positionsOf[d].begin(), positionsOf[d].end());
            }
        }
        std::sort(day.fileIndices.begin(), day.fileIndices.end());
        out.days.push_back(std::move(day));
    }
    return out;
}

namespace {

// buildProvenance; `mergedDays` null: the days are merged here.
Provenance provenanceOf(const std::vector<std::filesystem::path>& paths,
                        const std::vector<const DriverCardFile*>& downloads, std::string_view driver,
                        std::string_view card, std::uint32_t nation, const MergedDays* mergedDays,
                        std::uint64_t primary) {
    // A download handed more than once (copies of one content read once) is described and
    // merged once; each of its positions is still a file of its own, named with its folder.
    ProvenanceFold fold(driver, card, nation, primary);
    // Only what the analysis reads: a damaged download it sets aside is named among the gaps.
    const std::vector<const DriverCardFile*> analysed = analysedCardFiles(downloads);
    const std::unordered_set<const DriverCardFile*> analysedSet(analysed.begin(), analysed.end());
    std::vector<const DriverCardFile*> toMerge;  // by distinct download
    std::unordered_set<const DriverCardFile*> seen;
    const std::size_t n = std::min(paths.size(), downloads.size());
    for (std::size_t i = 0; i < n; ++i) {
        if (downloads[i] == nullptr || analysedSet.count(downloads[i]) == 0) continue;
        if (seen.insert(downloads[i]).second) toMerge.push_back(downloads[i]);
        fold.add(i, paths[i], reinterpret_cast<std::uintptr_t>(downloads[i]), downloads[i]);
    }
    if (mergedDays != nullptr) return fold.finish(*mergedDays);
    return fold.finish(toMerge.empty() ? MergedDays{} : mergeCardDays(toMerge));
}

}  // namespace

Provenance buildProvenance(const std::vector<std::filesystem::path>& paths,
                           const std::vector<const DriverCardFile*>& downloads,
                           std::string_view driver, std::string_view card, std::uint32_t nation,
                           std::uint64_t primary) {
    return provenanceOf(paths, downloads, driver, card, nation, nullptr, primary);
}

Provenance buildProvenance(const std::vector<std::filesystem::path>& paths,
                           const std::vector<const DriverCardFile*>& downloads,
                           std::string_view driver, std::string_view card, std::uint32_t nation,
                           const MergedDays& mergedDays, std::uint64_t primary) {
    return provenanceOf(paths, downloads, driver, card, nation, &mergedDays, primary);
}

}  // namespace ddd::report
