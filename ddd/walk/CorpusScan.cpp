#include "ddd/walk/CorpusScan.h"

#include <memory>
#include <system_error>
#include <variant>

#include "ddd/common/FileRead.h"
#include "ddd/common/Parallel.h"
#include "ddd/common/Text.h"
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

void addActivityFigures(CorpusScan& scan, const std::optional<CardApplicationData>& block) {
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
        const VuDownload vu = parseVuDownload(slot.bytes);
        slot.vehicleUnit = vu.framed && (!vu.vin.empty() || !vu.plate.empty());
    }
}

CorpusScan scanCorpus(const std::filesystem::path& folder, bool tachoDefaults, walk::Rules rules,
                      ScanVehicles vehicles) {
    walk::Options options({walk::Root{folder, rules, false}}, tachoDefaults);
    std::vector<std::filesystem::path> paths;
    const walk::Summary summary = walk::walkRoots(
        options, [&paths](const walk::FileEntry& entry) { paths.push_back(*entry.path); }, {});

    std::vector<CorpusSlot> slots(paths.size());
    parallelFor(paths.size(),
                [&](std::uint64_t i) { scanCorpusFile(paths[i], slots[i], vehicles); });

    CorpusScan scan;
    for (std::size_t i = 0; i < slots.size(); ++i) {
        CorpusSlot& slot = slots[i];
        if (!slot.card) {
            if (slot.vehicleUnit) {
                ++scan.vehicleUnitFiles;
            } else {
                ++scan.filesSkipped;
                scan.skippedFiles.push_back({std::move(paths[i]), slot.bytes.empty() ? SkipReason::unreadable
                                                                                     : SkipReason::notACardDownload});
            }
            continue;
        }
        auto card = std::make_unique<DriverCardFile>(std::move(*slot.card));
        slot.card.reset();
        const CardIdentification* id = driverIdentification(*card);
        if (id == nullptr) {
            ++scan.filesSkipped;
            scan.skippedFiles.push_back({std::move(paths[i]), SkipReason::noIdentification});
            continue;
        }
        addActivityFigures(scan, card->gen1);
        addActivityFigures(scan, card->gen2);
        ParsedDriverFiles& entry = scan.drivers[driverKey(*id)];
        entry.paths.push_back(std::move(paths[i]));
        entry.buffers.push_back(
            std::move(slot.bytes));  // the heap block moves, the card's views stay valid
        entry.files.push_back(std::move(card));
    }
    scan.tachoFiles = summary.tachoFiles;
    scan.foldersUnreadable = summary.foldersUnreadable;
    scan.foldersSkipped = summary.foldersSkipped;
    scan.filesUnreadable = summary.filesBadName + summary.filesFailed;
    if (!summary.roots.empty())
        scan.rootStatus = static_cast<std::uint8_t>(summary.roots[0].status);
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
