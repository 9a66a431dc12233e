#include "ddd/report/fleet/FleetScan.h"

#include <filesystem>
#include <map>
#include <optional>
#include <new>
#include <span>
#include <stdexcept>
#include <system_error>
#include <unordered_set>
#include <variant>

#include "ddd/archive/FileArchive.h"
#include "ddd/archive/FileStat.h"
#include "ddd/archive/FleetCardPayload.h"
#include "ddd/archive/Prune.h"
#include "ddd/common/FileRead.h"
#include "ddd/common/Parallel.h"
#include "ddd/tacho/CardFileShape.h"
#include "ddd/tacho/CardIdentity.h"
#include "ddd/tacho/GroupVerdicts.h"
#include "ddd/tacho/VerifyDownload.h"
#include "ddd/tacho/VuFileShape.h"
#include "ddd/tacho/VuParse.h"
#include "ddd/walk/CorpusScan.h"
#include "ddd/walk/PathText.h"
#include "ddd/walk/Policy.h"
#include "ddd/walk/Walk.h"

namespace ddd::report {

namespace {

constexpr std::int64_t kNoScanTime = 0xFFFFFFFF;
using archive::kFleetCardSchema;

std::atomic<std::uint64_t> cardFilesRead{0};

bool usableTime(std::int64_t t) { return t != 0 && t != kNoScanTime; }

std::uint32_t narrow(std::uint64_t n) {
    return n > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(n);
}

// One card file found by a walk and what its step made of it.
struct CardSlot {
    std::filesystem::path path;
    std::string archiveKey;
    FleetCardFacts facts;
    std::optional<archive::FileStat> stat;
    bool fromArchive = false;
    bool storable = false;
};

void cardFileStep(CardSlot& slot, archive::Section* section) {
    if (section != nullptr && !slot.archiveKey.empty()) {
        slot.stat = archive::statFile(slot.path);
        if (slot.stat) {
            const archive::Section::ReadLock lock(*section);
            if (const auto* payload = lock.findFresh(slot.archiveKey, *slot.stat)) {
                slot.fromArchive = archive::decodeFleetCardPayload(*payload, lock, slot.facts);
            }
        }
        if (slot.fromArchive) return;
    }
    cardFilesRead.fetch_add(1, std::memory_order_relaxed);
    std::vector<std::uint8_t> bytes;
    std::error_code ec;
    const bool read = readFileBytes(slot.path, bytes, ec, kReadLimit);
    if (ec == std::errc::not_enough_memory) throw std::bad_alloc();
    slot.facts = readFleetCardFacts(bytes.data(), bytes.size());
    if (slot.facts.card) slot.facts.checkFails = sign::checkFails(sign::verifyDownload(bytes));
    // Kept under the mark taken before the read, only while the file still has it.
    slot.storable = read && slot.stat && slot.stat->size == bytes.size() && archive::stillMarked(slot.path, *slot.stat);
}

void mergeCard(FleetCardScan& scan, const FleetCardFacts& facts) {
    auto [it, added] = scan.cards.try_emplace(facts.driverKey);
    FleetCard& card = it->second;
    if (added) {
        card.cardNumber = facts.cardNumber;
        card.surname = facts.surname;
        card.firstNames = facts.firstNames;
    }
    const std::optional<std::int64_t> last = archive::lastDownloadShown(facts);
    if (last && (!card.lastDownload || *card.lastDownload < *last)) card.lastDownload = last;
}

// The walk's listed failures: unreadable folders, and files it could not look at.
void noteWalkErrors(const walk::Summary& summary, FleetScanFiles& files) {
    for (const walk::WalkError& error : summary.errors) {
        (error.folder ? files.unreadableFolders : files.unreadable).push_back(error.path.string());
    }
}

// The folder as the walks name it: canonical, so that a folder given twice, or through a link,
// yields the same file paths in both scans.
std::filesystem::path canonicalRoot(const std::filesystem::path& folder) {
    std::error_code ec;
    const std::filesystem::path canonical = std::filesystem::weakly_canonical(folder, ec);
    return ec || canonical.empty() ? folder : walk::trimmedPath(canonical.lexically_normal());
}

// A file set aside goes to the list of its reason; true when it was set aside.
bool noteSetAside(CardFileFault fault, const std::filesystem::path& path, FleetScanFiles& files) {
    if (fault == CardFileFault::none) return false;
    (fault == CardFileFault::severalDownloads ? files.several
     : fault == CardFileFault::strayBytes     ? files.stray
                                              : files.trailing)
        .push_back(path.string());
    return true;
}

void countOutcome(const walk::RootOutcome& outcome, std::uint32_t& rootsUnreadable,
                  bool& incomplete) {
    if (outcome.status == walk::RootStatus::complete) return;
    if (outcome.status == walk::RootStatus::unreadable) ++rootsUnreadable;
    incomplete = true;
}

// Which downloads of a group of one card or unit are set aside for their check, as an analysis of
// the group sets them aside: each whose check fails beside one whose check does not. `groupOf`
// gives a download's group, none for a file of no group.
template <class GroupOf>
std::vector<bool> setAsideForCheck(std::size_t count, GroupOf groupOf, const std::vector<bool>& fails) {
    std::map<std::string, std::vector<std::size_t>> groups;
    for (std::size_t i = 0; i < count; ++i) {
        if (const std::string* group = groupOf(i)) groups[*group].push_back(i);
    }
    std::vector<bool> aside(count, false);
    std::vector<bool> groupFails;
    for (const auto& [group, members] : groups) {
        groupFails.clear();
        for (const std::size_t i : members) groupFails.push_back(fails[i]);
        const std::vector<bool> out = sign::setAsideForCheck(groupFails);
        for (std::size_t j = 0; j < members.size(); ++j) aside[members[j]] = out[j];
    }
    return aside;
}

// The card downloads of every folder, merged once all are scanned: a download whose check fails
// beside a download of its card whose check does not is set aside and named, not counted.
void mergeCards(FleetCardScan& scan, const std::vector<CardSlot>& found) {
    std::vector<bool> fails(found.size(), false);
    for (std::size_t i = 0; i < found.size(); ++i) fails[i] = found[i].facts.checkFails;
    const std::vector<bool> aside =
        setAsideForCheck(found.size(), [&found](std::size_t i) { return &found[i].facts.driverKey; }, fails);
    for (std::size_t i = 0; i < found.size(); ++i) {
        if (aside[i]) {
            ++scan.filesSetAside;
            scan.files.tampered.push_back(found[i].path.string());
            continue;
        }
        mergeCard(scan, found[i].facts);
        scan.files.used.push_back(found[i].path.string());
    }
}

void scanCardFolder(const std::filesystem::path& folder, archive::Section* section,
                    std::unordered_set<std::string>& seen, FleetCardScan& scan, std::vector<CardSlot>& found) {
    walk::Options options({walk::Root{folder, walk::Rules::none, false}}, true);
    std::vector<CardSlot> slots;
    walk::Summary summary = walk::walkRoots(
        options,
        [&](const walk::FileEntry& entry) {
            CardSlot slot;
            slot.path = *entry.path;
            if (section != nullptr) {
                try {
                    slot.archiveKey = archive::pathToUtf8(slot.path);
                } catch (const std::filesystem::filesystem_error&) {
                    slot.archiveKey.clear();
                }
                if (!slot.archiveKey.empty()) seen.insert(slot.archiveKey);
            }
            slots.push_back(std::move(slot));
        },
        {});
    scan.filesScanned += narrow(summary.tachoFiles);
    scan.filesUnreadable += narrow(summary.filesBadName + summary.filesFailed);
    scan.foldersUnreadable += narrow(summary.foldersUnreadable);
    for (const walk::RootOutcome& outcome : summary.roots) {
        countOutcome(outcome, scan.rootsUnreadable, scan.incomplete);
    }
    noteWalkErrors(summary, scan.files);

    parallelFor(slots.size(), [&](std::uint64_t i) { cardFileStep(slots[i], section); });

    for (CardSlot& slot : slots) {
        if (!slot.fromArchive && slot.storable) {
            section->build(slot.archiveKey, *slot.stat, [&slot](archive::Section::Pools& pools) {
                return archive::encodeFleetCardFacts(slot.facts, pools);
            });
        }
        if (slot.facts.card) {
            found.push_back(std::move(slot));  // merged beside the card's downloads of every folder
        } else if (noteSetAside(slot.facts.setAside, slot.path, scan.files)) {
            ++scan.filesSetAside;
        } else {
            ++scan.filesUnreadable;
            scan.files.unreadable.push_back(slot.path.string());
        }
    }
    if (section != nullptr) archive::pruneGone(*section, summary, seen, {}, {});
}

void unitFileStep(const std::filesystem::path& path, FleetUnitFacts& facts) {
    try {
        std::vector<std::uint8_t> bytes;
        std::error_code ec;
        readFileBytes(path, bytes, ec, kReadLimit);
        if (ec == std::errc::not_enough_memory) throw std::bad_alloc();
        if (bytes.empty()) return;
        const VuDownload download = parseVuDownload(bytes);
        // A file of more than one download (two vehicles', the same unit's twice, a cut copy, a
        // card's beside it) or with bytes of no block after it gives no vehicle (its values would
        // mix downloads): set aside with why.
        facts.setAside = unitFileFault(bytes, download);
        if (facts.setAside != CardFileFault::none) {
            facts.status = 1;
            return;
        }
        // Bytes without a single block of a unit download are no unit download: unreadable, not
        // a unit download skipped for naming no vehicle. A driver card's download is readable,
        // though: it names no vehicle and is skipped.
        if (!download.framed &&
            download.activityBlocks + download.eventBlocks + download.speedBlocks + download.technicalBlocks == 0) {
            // Not framed and set aside for nothing above: a card's download, else unreadable.
            facts.status = std::holds_alternative<DriverIdentity>(readDriverIdentity(bytes)) ? 2 : 1;
            return;
        }
        facts = fleetUnitFactsOf(download);
        facts.status = 2;
        facts.checkFails = sign::checkFails(sign::verifyDownload(bytes));
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
        facts = FleetUnitFacts{};
        facts.status = 1;
    }
}

// The unit a file's download counts for (VIN, else plate); none for a file set aside for its
// shape, unreadable or skipped, each counted and listed here.
std::optional<std::string> unitKeyOf(FleetUnitScan& scan, const FleetUnitFacts& facts, const std::filesystem::path& path) {
    if (noteSetAside(facts.setAside, path, scan.files)) {
        ++scan.filesSetAside;
        return std::nullopt;
    }
    if (facts.status != 2) {
        ++scan.filesUnreadable;
        scan.files.unreadable.push_back(path.string());
        return std::nullopt;
    }
    if (!facts.vin.empty()) return facts.vin;
    if (facts.currentTime <= 0 && facts.lastDownload <= 0) {
        ++scan.filesSkipped;
        scan.files.skipped.push_back(path.string());
        return std::nullopt;
    }
    if (facts.plate.empty()) {
        ++scan.filesUnreadable;
        scan.files.unreadable.push_back(path.string());
        return std::nullopt;
    }
    return facts.plate;
}

void mergeUnit(FleetUnitScan& scan, const FleetUnitFacts& facts, const std::filesystem::path& path,
               const std::string& key) {
    scan.files.used.push_back(path.string());
    FleetUnit& unit = scan.units[key];
    if (usableTime(facts.lastDownload) && facts.lastDownload > unit.lastDownload) {
        unit.lastDownload = facts.lastDownload;
    }
    if (usableTime(facts.currentTime) && facts.currentTime > unit.currentTime) {
        unit.currentTime = facts.currentTime;
    }
    if (unit.vin.empty() && !facts.vin.empty()) unit.vin = facts.vin;
    if (unit.plate.empty() && !facts.plate.empty()) unit.plate = facts.plate;
}

}  // namespace

std::optional<std::int64_t> lastCardDownload(const DriverCardFile& card) {
    return archive::fleetCardFactsOf(card).lastCardDownload;
}

FleetCardFacts scanFleetFile(const DriverCardFile& card) {
    FleetCardFacts facts = archive::fleetCardFactsOf(card);
    if (!facts.card) facts = FleetCardFacts{};
    return facts;
}

FleetCardFacts readFleetCardFacts(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return {};
    auto parsed = parseCardDownload(std::span<const std::uint8_t>(data, size));
    if (const auto* card = std::get_if<DriverCardFile>(&parsed)) return scanFleetFile(*card);
    FleetCardFacts facts;
    facts.setAside = cardFileFault(std::span<const std::uint8_t>(data, size));
    return facts;
}

FleetCardScan scanFleetCards(const std::vector<std::string>& roots,
                             archive::FileArchive* archive) {
    std::vector<std::filesystem::path> folders;
    for (const std::string& root : roots) {
        if (!root.empty()) folders.push_back(canonicalRoot(root));
    }
    folders = canonicalFolders(std::move(folders));
    FleetCardScan scan;
    if (folders.empty()) return scan;
    std::shared_ptr<archive::Section> section;
    if (archive != nullptr) section = archive->open("fleetcard", kFleetCardSchema);
    std::unordered_set<std::string> seen;
    std::vector<CardSlot> found;
    for (const std::filesystem::path& folder : folders) {
        scanCardFolder(folder, section.get(), seen, scan, found);
    }
    mergeCards(scan, found);
    if (section) archive->save(*section);
    return scan;
}

FleetUnitFacts fleetUnitFactsOf(const VuDownload& download) {
    FleetUnitFacts facts;
    facts.vin = download.vin;
    facts.plate = download.plate;
    facts.lastDownload = download.lastDownloadTime;
    facts.currentTime = download.currentTime;
    return facts;
}

FleetUnitScan scanFleetUnits(const std::vector<std::string>& roots) {
    std::vector<walk::Root> walkRoots;
    for (const std::string& root : roots) {
        if (root.empty()) continue;
        const std::filesystem::path path = canonicalRoot(root);
        walkRoots.push_back(walk::Root{path, walk::broadRootKind(path), false});
    }
    FleetUnitScan scan;
    if (walkRoots.empty()) return scan;
    walk::Options options(std::move(walkRoots), true);
    std::vector<std::filesystem::path> paths;
    walk::Summary summary = walk::walkRoots(
        options, [&paths](const walk::FileEntry& entry) { paths.push_back(*entry.path); }, {});
    scan.filesScanned = narrow(paths.size());
    std::vector<FleetUnitFacts> facts(paths.size());
    parallelFor(paths.size(), [&](std::uint64_t i) { unitFileStep(paths[i], facts[i]); });
    std::vector<std::optional<std::string>> keys(facts.size());
    std::vector<bool> fails(facts.size(), false);
    for (std::size_t i = 0; i < facts.size(); ++i) {
        keys[i] = unitKeyOf(scan, facts[i], paths[i]);
        fails[i] = facts[i].checkFails;
    }
    const std::vector<bool> aside = setAsideForCheck(
        facts.size(), [&keys](std::size_t i) { return keys[i] ? &*keys[i] : nullptr; }, fails);
    for (std::size_t i = 0; i < facts.size(); ++i) {
        if (!keys[i]) continue;
        if (aside[i]) {
            ++scan.filesSetAside;
            scan.files.tampered.push_back(paths[i].string());
            continue;
        }
        mergeUnit(scan, facts[i], paths[i], *keys[i]);
    }
    scan.filesUnreadable += narrow(summary.filesBadName + summary.filesFailed);
    noteWalkErrors(summary, scan.files);
    scan.foldersUnreadable = narrow(summary.foldersUnreadable);
    for (std::size_t i = 0; i < summary.roots.size(); ++i) {
        if (options.roots[i].rules == walk::Rules::broad) continue;
        countOutcome(summary.roots[i], scan.rootsUnreadable, scan.incomplete);
    }
    if (walk::anyRootStopped(summary) || scan.foldersUnreadable != 0) scan.incomplete = true;
    return scan;
}

std::uint64_t fleetCardFilesRead() { return cardFilesRead.load(); }

}  // namespace ddd::report
