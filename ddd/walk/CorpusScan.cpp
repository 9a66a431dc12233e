#include "ddd/walk/CorpusScan.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <set>
#include <system_error>
#include <variant>

#include "ddd/common/FileRead.h"
#include "ddd/common/Parallel.h"
#include "ddd/common/Text.h"
#include "ddd/tacho/CardIdentity.h"
#include "ddd/tacho/VuParse.h"
#include "ddd/walk/PathText.h"

namespace ddd {

namespace {

constexpr std::size_t kDriverNumberChars = 14;

// The identification that names the card's driver: the second generation's when it has one.
const CardIdentification* driverIdentification(const DriverCardFile& card) {
    if (card.gen2 && card.gen2->identification) return &*card.gen2->identification;
    if (card.gen1 && card.gen1->identification) return &*card.gen1->identification;
    return nullptr;
}

std::string driverKey(const CardIdentification& id) {
    const std::string number(reinterpret_cast<const char*>(id.cardNumber.data()),
                             kDriverNumberChars);
    return archiveKey(id.issuingNation, number);
}

void addActivityFigures(CorpusTally& scan, const std::optional<CardApplicationData>& block) {
    if (!block) return;
    if (block->activityDataFailed) ++scan.activityFailedBlocks;
    if (block->driverActivityData) {
        scan.activityMalformedStops += block->driverActivityData->malformedStops;
        scan.activitySkippedRecords += block->driverActivityData->skippedRecords;
        scan.activityUnorderedDays += block->driverActivityData->nonIncreasingDays;
    }
}

// A folder's ancestor: every element of `ancestor` begins `path`, which has more.
bool isAncestor(const std::filesystem::path& ancestor, const std::filesystem::path& path) {
    auto a = ancestor.begin();
    auto p = path.begin();
    for (; a != ancestor.end(); ++a, ++p) {
        if (p == path.end() || a->compare(*p) != 0) return false;
    }
    return p != path.end();
}

}  // namespace

void scanCorpusFile(const std::filesystem::path& path, CorpusSlot& slot, ScanVehicles vehicles) {
    std::error_code ec;
    readFileBytes(path, slot.bytes, ec, kReadLimit);
    auto parsed = parseCardDownload(slot.bytes);
    if (auto* card = std::get_if<DriverCardFile>(&parsed)) {
        slot.card = std::move(*card);
        return;
    }
    if (vehicles == ScanVehicles::yes && !slot.bytes.empty()) {
        // A well-framed download whose identification is blank or stored under a record type
        // this reader does not take (anonymised copies) is still a unit's download when it
        // carries a unit's data blocks.
        const VuDownload vu = parseVuDownload(slot.bytes);
        const bool dataBlocks =
            vu.activityBlocks + vu.eventBlocks + vu.speedBlocks + vu.technicalBlocks > 0;
        slot.vehicleUnit = vu.framed && (!vu.vin.empty() || !vu.plate.empty() || dataBlocks);
    }
}

namespace {

// Files read and parsed in one round of parallel work.
constexpr std::size_t kCorpusRound = 256;

// What a scan needs to know of one file, made from its slot on the worker that read it.
struct CorpusFileFacts {
    enum class Kind { card, vehicleUnit, unreadable, notACard, noIdentification, cut };
    Kind kind = Kind::unreadable;
    std::string driverKey;  // of a card
    std::vector<std::string> otherKeys;  // of the other cards of a file of several downloads
    CorpusTally activity;   // its activity figures only
};

CorpusFileFacts corpusFileFacts(const CorpusSlot& slot) {
    CorpusFileFacts facts;
    if (!slot.card) {
        facts.kind = slot.vehicleUnit      ? CorpusFileFacts::Kind::vehicleUnit
                     : slot.bytes.empty() ? CorpusFileFacts::Kind::unreadable
                                          : CorpusFileFacts::Kind::notACard;
        if (facts.kind != CorpusFileFacts::Kind::notACard) return facts;
        // A cut transfer, a file of more than one download and one followed by foreign bytes
        // are set aside as cut, with the driver their records name: the rule of every scan.
        const CutIdentity cut = readCutDriverIdentity(slot.bytes);
        if (cut.setAside()) facts.kind = CorpusFileFacts::Kind::cut;
        if (cut.identity) facts.driverKey = driverKey(*cut.identity);
        for (const CardIdentification& other : cut.otherCards) {
            std::string key = driverKey(other);
            if (key != facts.driverKey && std::find(facts.otherKeys.begin(), facts.otherKeys.end(), key) == facts.otherKeys.end())
                facts.otherKeys.push_back(std::move(key));
        }
        return facts;
    }
    const CardIdentification* id = driverIdentification(*slot.card);
    if (id == nullptr) {
        facts.kind = CorpusFileFacts::Kind::noIdentification;
        return facts;
    }
    facts.kind = CorpusFileFacts::Kind::card;
    facts.driverKey = driverKey(*id);
    addActivityFigures(facts.activity, slot.card->gen1);
    addActivityFigures(facts.activity, slot.card->gen2);
    return facts;
}

// Counts the file; true for a card download that names its driver (a cut one only when
// `cutJoins`).
bool countCorpusFile(CorpusTally& scan, const CorpusFileFacts& facts, std::filesystem::path& path,
                     bool cutJoins) {
    switch (facts.kind) {
        case CorpusFileFacts::Kind::card:
            scan.activityMalformedStops += facts.activity.activityMalformedStops;
            scan.activitySkippedRecords += facts.activity.activitySkippedRecords;
            scan.activityUnorderedDays += facts.activity.activityUnorderedDays;
            scan.activityFailedBlocks += facts.activity.activityFailedBlocks;
            return true;
        case CorpusFileFacts::Kind::vehicleUnit:
            ++scan.vehicleUnitFiles;
            return false;
        case CorpusFileFacts::Kind::unreadable:
            scan.skippedFiles.push_back({std::move(path), SkipReason::unreadable});
            break;
        case CorpusFileFacts::Kind::notACard:
            scan.skippedFiles.push_back({std::move(path), SkipReason::notACardDownload});
            break;
        case CorpusFileFacts::Kind::noIdentification:
            scan.skippedFiles.push_back({std::move(path), SkipReason::noIdentification});
            break;
        case CorpusFileFacts::Kind::cut:
            if (cutJoins && !facts.driverKey.empty()) return true;
            scan.skippedFiles.push_back({std::move(path), SkipReason::cut});
            break;
    }
    ++scan.filesSkipped;
    return false;
}

// Walks the folder, reads and parses the files in rounds on parallel workers as the walk finds
// them, and counts them. Each worker takes the facts of its file; `keepBytes` set, the slot stays
// for `keep`, else it goes at once, so that the bytes in memory are a file per worker. `keep` gets
// each card download that names its driver (the path, the slot, the driver key) in walk order.
// At most `skippedListed` unusable files are listed; all are counted.
template <typename Keep>
void scanCorpusRounds(const std::filesystem::path& folder, bool tachoDefaults, walk::Rules rules,
                      ScanVehicles vehicles, bool keepBytes, std::size_t skippedListed, CorpusTally& scan,
                      Keep keep) {
    std::vector<std::filesystem::path> round;
    round.reserve(kCorpusRound);
    const auto scanRound = [&] {
        const std::size_t count = round.size();
        std::vector<CorpusSlot> slots(keepBytes ? count : 0);
        std::vector<CorpusFileFacts> facts(count);
        parallelFor(count, [&](std::uint64_t i) {
            CorpusSlot own;
            CorpusSlot& slot = keepBytes ? slots[i] : own;
            scanCorpusFile(round[i], slot, vehicles);
            facts[i] = corpusFileFacts(slot);
        });
        for (std::size_t i = 0; i < count; ++i) {
            if (countCorpusFile(scan, facts[i], round[i], !keepBytes)) {
                // A file of several cards' downloads joins each of their drivers, set aside.
                for (const std::string& key : facts[i].otherKeys) keep(round[i], nullptr, key, true);
                keep(std::move(round[i]), keepBytes ? &slots[i] : nullptr, facts[i].driverKey,
                     facts[i].kind == CorpusFileFacts::Kind::cut);
            }
            if (scan.skippedFiles.size() > skippedListed) scan.skippedFiles.pop_back();
        }
        round.clear();
    };
    walk::Options options({walk::Root{folder, rules, false}}, tachoDefaults);
    const walk::Summary summary = walk::walkRoots(
        options,
        [&](const walk::FileEntry& entry) {
            round.push_back(*entry.path);
            if (round.size() == kCorpusRound) scanRound();
        },
        {});
    scanRound();
    scan.tachoFiles = summary.tachoFiles;
    scan.foldersUnreadable = summary.foldersUnreadable;
    scan.foldersSkipped = summary.foldersSkipped;
    // The files the walk could not take are named like every other unusable file, as far as it
    // listed them; the rest is counted.
    std::uint64_t named = 0;
    for (const walk::WalkError& file : walk::failedFiles(summary)) {
        ++named;
        ++scan.filesSkipped;
        if (scan.skippedFiles.size() < skippedListed)
            scan.skippedFiles.push_back({file.path, file.systemCode == walk::kCodeInvalidName ? SkipReason::nameNotText
                                                                                              : SkipReason::unreadable});
    }
    for (const walk::WalkError& folder : summary.errors) {
        if (folder.folder && folder.systemCode == static_cast<std::int32_t>(walk::kCodeInvalidName))
            scan.foldersNotText.push_back(folder.path);
    }
    const std::uint64_t notTaken = summary.filesBadName + summary.filesFailed;
    scan.filesUnreadable = notTaken > named ? notTaken - named : 0;
    if (!summary.roots.empty())
        scan.rootStatus = static_cast<std::uint8_t>(summary.roots[0].status);
}

}  // namespace

CorpusScan scanCorpus(const std::filesystem::path& folder, bool tachoDefaults, walk::Rules rules,
                      ScanVehicles vehicles) {
    CorpusScan scan;
    scanCorpusRounds(folder, tachoDefaults, rules, vehicles, true, SIZE_MAX, scan,
                     [&scan](std::filesystem::path path, CorpusSlot* slot, const std::string& key, bool) {
                         ParsedDriverFiles& entry = scan.drivers[key];
                         entry.paths.push_back(std::move(path));
                         entry.files.push_back(std::make_unique<DriverCardFile>(std::move(*slot->card)));
                         // The heap block moves, the card's views stay valid.
                         entry.buffers.push_back(std::move(slot->bytes));
                     });
    return scan;
}

CorpusFacts scanCorpusFacts(const std::filesystem::path& folder, bool tachoDefaults,
                            walk::Rules rules, ScanVehicles vehicles, std::size_t skippedListed) {
    CorpusFacts scan;
    std::map<std::string, std::uint64_t> whole;  // whole downloads per driver
    scanCorpusRounds(folder, tachoDefaults, rules, vehicles, false, skippedListed, scan,
                     [&](std::filesystem::path path, CorpusSlot*, const std::string& key, bool cut) {
                         scan.drivers[key].push_back(std::move(path));
                         if (!cut) ++whole[key];
                     });
    // A driver of cut downloads alone has nothing to analyse: they are listed as cut instead,
    // a file of several cards' downloads once, however many of its drivers have nothing else.
    std::set<std::filesystem::path> listed;
    for (auto it = scan.drivers.begin(); it != scan.drivers.end();) {
        if (whole[it->first] != 0) {
            ++it;
            continue;
        }
        scan.setAsideDrivers.emplace(it->first, it->second);
        for (std::filesystem::path& path : it->second) {
            if (!listed.insert(path).second) continue;
            ++scan.filesSkipped;
            if (scan.skippedFiles.size() < skippedListed)
                scan.skippedFiles.push_back({std::move(path), SkipReason::cut});
        }
        it = scan.drivers.erase(it);
    }
    return scan;
}

CorpusScan scanCorpus(const std::filesystem::path& folder, bool tachoDefaults) {
    return scanCorpus(folder, tachoDefaults, walk::Rules::none, ScanVehicles::no);
}

std::vector<std::filesystem::path> canonicalFolders(std::vector<std::filesystem::path> folders) {
    if (folders.size() <= 1) return folders;
    for (auto& folder : folders) {
        std::error_code ec;
        std::filesystem::path canonical = std::filesystem::weakly_canonical(folder, ec);
        if (!ec && !canonical.empty()) folder = walk::trimmedPath(canonical.lexically_normal());
    }
    std::vector<std::filesystem::path> kept;
    for (std::size_t i = 0; i < folders.size(); ++i) {
        bool drop = false;
        for (std::size_t j = 0; j < folders.size() && !drop; ++j) {
            if (j == i) continue;
            drop = (j < i && walk::equalPathsIgnoringCase(folders[j], folders[i])) ||
                   isAncestor(folders[j], folders[i]);
        }
        if (!drop) kept.push_back(folders[i]);
    }
    return kept;
}

}  // namespace ddd
