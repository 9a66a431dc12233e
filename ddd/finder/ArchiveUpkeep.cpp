/*
 * Lets a scan that reads a file for its own facts also work out the label and sort facts that two
 * archive sections lack for it. Construction opens both sections and notes whether they held
 * entries; factsOfRead computes what is owed per file, store puts a batch of it into the sections,
 * and prune and save finish the scan. With the upkeep off both section pointers stay null and the
 * methods do nothing beyond reading the plain card facts.
 */
#include "ddd/finder/ArchiveUpkeep.h"

#include <algorithm>
#include <utility>

#include "ddd/archive/CorpusIndex.h"
#include "ddd/archive/Prune.h"
#include "ddd/archive/SortFacts.h"
#include "ddd/finder/StoredFacts.h"
#include "ddd/tacho/CardIdentity.h"
#include "ddd/tacho/VuParse.h"

namespace ddd::finder {

namespace {

using archive::kSortSchema;

// True when findFresh has nothing for this key and stat, so a stale entry is owed just like a
// missing one. A null section is owed nothing.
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
    // Noted once, before anything is stored: entries this upkeep puts in later do not turn the
    // flags on, and both factsOfRead and prune rely on that.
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
    // Both identity questions from one walk of the records: the whole card's, and the card a file
    // set aside names.
    std::int64_t cardTime = 0;
    const DownloadIdentities identities = readDownloadIdentities(bytes, needSort ? &cardTime : nullptr);
    const DriverIdentity* identity = std::get_if<DriverIdentity>(&identities.whole);
    std::optional<VuDownload> unit;
    // Parsed only for a file without a driver identity that owes sort facts. *unit is dereferenced
    // below under the same condition, so the two must change together.
    if (identity == nullptr && needSort) unit = parseVuInsertions(bytes);
    read.facts = archive::readCardFacts(bytes, unit ? &*unit : nullptr);
    if (needCorpus) {
        read.label = identity != nullptr ? archive::labelOfIdentity(identity) : archive::setAsideLabel(identities.setAside);
    }
    if (needSort) {
        read.sort = identity != nullptr ? archive::sortFactsOfIdentity(*identity, cardTime)
                                        : archive::sortFactsOfDownload(bytes, *unit);
    }
    return read;
}

void ArchiveUpkeep::reserve(std::size_t more) {
    for (const std::shared_ptr<archive::Section>& section : {corpus_, sort_})
        if (section) section->reserve(more);
}

void ArchiveUpkeep::store(const std::vector<OwedFacts>& batch) {
    if (corpus_) {
        // The labels are encoded before the lock is taken; only the puts hold it.
        std::vector<std::pair<const OwedFacts*, std::string>> labels;
        // Each pair points into the batch, and its key to a string the caller owns; both must live
        // until the update returns.
        for (const OwedFacts& owed : batch)
            if (owed.label) labels.emplace_back(&owed, archive::encodeFileFacts(*owed.label));
        if (!labels.empty()) {
            corpus_->update([&](archive::Section::Batch& section) {
                for (auto& [owed, bytes] : labels) section.put(*owed->key, owed->stat, {std::move(bytes), {}});
            });
        }
    }
    // Sort facts cannot be encoded ahead as the labels are, since encodeSortFacts needs the pools
    // of the section being updated. The any_of keeps a batch without sort facts from starting an
    // update.
    if (sort_ && std::any_of(batch.begin(), batch.end(), [](const OwedFacts& owed) { return owed.sort.has_value(); })) {
        sort_->update([&](archive::Section::Batch& section) {
            for (const OwedFacts& owed : batch)
                if (owed.sort) section.put(*owed.key, owed.stat, archive::encodeSortFacts(*owed.sort, section.pools()));
        });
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
    // save() stands first so that a failed finder save does not skip it; with the operands
    // swapped, && would leave the other two sections unwritten.
    return upkeep.save() && finderSaved;
}

bool ArchiveUpkeep::save() {
    bool saved = true;
    for (const std::shared_ptr<archive::Section>& section : {corpus_, sort_})
        if (section && !archive_.save(*section)) saved = false;
    return saved;
}

}  // namespace ddd::finder
