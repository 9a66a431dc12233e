#include "ddd/report/export/DriverFold.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "ddd/report/timeline/ActivityProjection.h"
#include "ddd/report/timeline/CardMerge.h"
#include "ddd/tacho/CardBatch.h"
#include "ddd/tacho/CardIdentity.h"
#include "ddd/tacho/GroupVerdicts.h"

namespace ddd::report {

namespace {

bool knownRuleSet(RuleSet ruleSet) {
    return ruleSet == RuleSet::eu || ruleSet == RuleSet::arv1 || ruleSet == RuleSet::arv2;
}

// What is folded so far, and the facts of each file.
struct Fold {
    CardMergeFold merge;
    ProjectionFold projection;
    ProvenanceFold provenance{"", "", 0};
    LatestDayRanks ranks;
    // The content of each card download folded, by the position of its file: a later download of
    // its latest day is compared with it read again.
    std::vector<ContentKey> contents;
    // Of each card download parsed, by the position of its file: its description without the
    // name and its verdict, which its copies share.
    std::unordered_map<std::size_t, std::pair<SourceFile, FileVerification>> described;
    std::vector<SourceFile> sources;
    std::vector<FileVerification> verdicts;  // of the files analysed, by position
    std::uint32_t filesMerged = 0;
    bool anyCard = false;
};

// Whether a card download needs the whole group: damaged, refused for undecoded data or failing
// its check, which the group decides over all its downloads.
bool needsWholeGroup(const DriverCardFile& card, const FileVerification& verdict) {
    return cardDataDamaged(card) || !collectParseFailures({&card}).empty() || sign::checkFails(verdict);
}

bool lotNeedsWholeGroup(const ParsedLot& lot) {
    for (std::size_t k = 0; k < lot.cards.size(); ++k) {
        if (needsWholeGroup(*lot.cards[k], lot.verdicts[k])) return true;
    }
    return false;
}

// The merge's rank of each card download of the lot among those of its latest day; none when
// the lot needs the whole group, or a download cannot be placed among the earlier ones of its
// latest day (one of them changed since it was read, or their ranks left no room).
std::optional<std::vector<std::size_t>> lotRanks(const std::vector<std::filesystem::path>& files,
                                                 const ParsedLot& lot, Fold& fold) {
    if (lotNeedsWholeGroup(lot)) return std::nullopt;
    std::unordered_map<std::size_t, const DriverCardFile*> inLot;
    for (std::size_t k = 0; k < lot.cards.size(); ++k) inLot.emplace(lot.positions[k], lot.cards[k].get());
    // Fingerprints asked for while this lot is ranked, each made once: an earlier lot's download
    // is read again for it.
    std::unordered_map<std::size_t, std::string> fingerprints;
    const auto earlier = [&](std::size_t position) -> std::optional<std::string> {
        if (const auto known = fingerprints.find(position); known != fingerprints.end()) return known->second;
        std::unique_ptr<DriverCardFile> again;
        const DriverCardFile* card = nullptr;
        if (const auto held = inLot.find(position); held != inLot.end()) {
            card = held->second;
        } else if ((again = parseDriverFileAgain(files[position], fold.contents[position]))) {
            card = again.get();
        }
        if (card == nullptr) return std::nullopt;
        return fingerprints.emplace(position, downloadFingerprint(*card)).first->second;
    };
    std::vector<std::size_t> ranks;
    ranks.reserve(lot.cards.size());
    for (std::size_t k = 0; k < lot.cards.size(); ++k) {
        const DriverCardFile& card = *lot.cards[k];
        fold.contents[lot.positions[k]] = lot.contents[k];
        const std::optional<std::size_t> rank = fold.ranks.rank(card, latestDayOf(card), lot.positions[k], earlier);
        if (!rank) return std::nullopt;
        ranks.push_back(*rank);
    }
    return ranks;
}

void foldLot(const std::vector<std::filesystem::path>& files, const ParsedLot& lot,
             const std::vector<std::size_t>& ranks, std::uint32_t threadLimit, Fold& fold) {
    std::unordered_map<std::size_t, const DriverCardFile*> cardAt;
    std::vector<const DriverCardFile*> cards;
    for (std::size_t k = 0; k < lot.cards.size(); ++k) {
        const DriverCardFile& card = *lot.cards[k];
        cardAt.emplace(lot.positions[k], &card);
        cards.push_back(&card);
        fold.merge.add(card, latestDayOf(card), ranks[k]);
        fold.described.emplace(lot.positions[k], std::pair{describeCardSource({}, lot.verdicts[k], card), lot.verdicts[k]});
    }
    fold.projection.add(cards, threadLimit);
    std::unordered_map<std::size_t, std::size_t> copyOf(lot.copies.begin(), lot.copies.end());
    for (std::size_t p = lot.begin; p < lot.end; ++p) {
        std::string name = files[p].filename().string();
        const auto copy = copyOf.find(p);
        const std::optional<std::size_t> id =
            cardAt.count(p) != 0 ? std::optional<std::size_t>(p)
                                 : copy != copyOf.end() ? std::optional<std::size_t>(copy->second) : std::nullopt;
        if (!id) {
            fold.sources[p] = unusedSource(std::move(name), unusedState(readCutDriverIdentity(files[p])));
            continue;
        }
        const auto& [source, verdict] = fold.described.at(*id);
        fold.sources[p] = source;
        fold.sources[p].name = std::move(name);
        fold.verdicts[p] = verdict;
        const auto held = cardAt.find(*id);
        fold.provenance.add(p, files[p], *id, held == cardAt.end() ? nullptr : held->second);
        ++fold.filesMerged;
        fold.anyCard = true;
    }
}

}  // namespace

bool needsWholeRead(const std::vector<std::filesystem::path>& files, const BuildOptions& options,
                    std::size_t lotSize) {
    if (!knownRuleSet(options.ruleSet) || options.sizeLimit != 0) return true;
    bool whole = false;
    parseDriverFilesInLots(files, lotSize, [&](ParsedLot& lot) {
        whole = lotNeedsWholeGroup(lot);
        return !whole;
    });
    return whole;
}

FoldedDriver foldDriverFiles(const std::vector<std::filesystem::path>& files, const BuildOptions& options,
                             std::size_t lotSize) {
    FoldedDriver out;
    if (!knownRuleSet(options.ruleSet) || options.sizeLimit != 0) {
        out.whole = true;
        return out;
    }
    const auto start = MergedCards::Clock::now();
    Fold fold;
    fold.sources.resize(files.size());
    fold.verdicts.resize(files.size());
    fold.contents.resize(files.size());
    parseDriverFilesInLots(files, lotSize, [&](ParsedLot& lot) {
        const std::optional<std::vector<std::size_t>> ranks = lotRanks(files, lot, fold);
        if (!ranks) {
            out.whole = true;
            return false;
        }
        foldLot(files, lot, *ranks, options.threadLimit, fold);
        return true;
    });
    if (out.whole) return out;
    out.anyCard = fold.anyCard;
    if (!out.anyCard) return out;
    out.merged.start = start;
    out.merged.merge = fold.merge.finish();
    out.merged.projection = fold.projection.finish();
    markUnchecked(fold.sources, fold.verdicts);
    out.sources = std::move(fold.sources);
    out.provenance = fold.provenance.finish(out.merged.merge->merged);
    out.filesMerged = fold.filesMerged;
    return out;
}

}  // namespace ddd::report
