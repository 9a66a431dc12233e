#include "ddd/finder/ArchiveUpkeep.h"

#include "ddd/archive/CorpusIndex.h"
#include "ddd/archive/Prune.h"
#include "ddd/finder/StoredFacts.h"
#include "ddd/tacho/VuParse.h"

namespace ddd::finder {

namespace {

constexpr std::uint32_t kSortSchema = 5;

bool owed(const std::shared_ptr<archive::Section>& section, const std::string& key, const archive::FileStat& stat) {
    if (!section) return false;
    const archive::Section::ReadLock lock(*section);
    return lock.findFresh(key, stat) == nullptr;
}

}  // namespace

ArchiveUpkeep::ArchiveUpkeep(archive::FileArchive& archive, bool on) : archive_(archive) {
    if (!on) return;
    corpus_ = archive_.open("corpus", kCorpusSchema);
    sort_ = archive_.open("sort", kSortSchema);
    corpusHeld_ = corpus_->size() != 0;
    sortHeld_ = sort_->size() != 0;
}

ReadFacts ArchiveUpkeep::factsOfRead(const std::string& key, const archive::FileStat& stat,
                                     std::span<const std::uint8_t> bytes) const {
    ReadFacts read;
    // A section that was empty when the scan began holds no fresh entry of a file the scan has
    // not yet read (it reads each once): a first scan asks neither section under its lock.
    const bool needCorpus = corpus_ && (!corpusHeld_ || owed(corpus_, key, stat));
    const bool needSort = sort_ && (!sortHeld_ || owed(sort_, key, stat));
    if (!needCorpus && !needSort) {
        read.facts = archive::readCardFacts(bytes, nullptr);
        return read;
    }
    DriverIdentity identity;
    std::int64_t cardTime = 0;
    const bool card = archive::identityOfBytes(bytes, identity, &cardTime);
    std::optional<VuDownload> unit;
    if (!card && needSort) unit = parseVuDownload(bytes);
    read.facts = archive::readCardFacts(bytes, unit ? &*unit : nullptr);
    if (needCorpus) {
        read.label = card ? archive::labelOfIdentity(&identity) : archive::labelOfUnnamedDownload(bytes);
    }
    if (needSort) {
        read.sort = card ? archive::sortFactsOfIdentity(identity, cardTime) : archive::sortFactsOfDownload(bytes, *unit);
    }
    return read;
}

void ArchiveUpkeep::store(const std::string& key, const archive::FileStat& stat, const ReadFacts& read) {
    if (read.label && corpus_) corpus_->put(key, stat, {archive::encodeFileFacts(*read.label), {}});
    if (read.sort && sort_) {
        sort_->build(key, stat, [&](archive::Section::Pools& pools) { return archive::encodeSortFacts(*read.sort, pools); });
    }
}

void ArchiveUpkeep::prune(const std::unordered_set<std::string>& listedFolders,
                          const std::unordered_set<std::string>& seen) {
    if (corpusHeld_) archive::pruneGoneInListed(*corpus_, listedFolders, seen);
    if (sortHeld_) archive::pruneGoneInListed(*sort_, listedFolders, seen);
}

bool saveScanSections(archive::FileArchive& archive) {
    const bool finderSaved = archive.save(*finderSection(archive));
    ArchiveUpkeep upkeep(archive, true);
    return upkeep.save() && finderSaved;
}

bool ArchiveUpkeep::save() {
    bool saved = true;
    for (const std::shared_ptr<archive::Section>& section : {corpus_, sort_})
        if (section && !archive_.save(*section)) saved = false;
    return saved;
}

}  // namespace ddd::finder
