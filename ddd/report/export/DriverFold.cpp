#include "ddd/report/export/DriverFold.h"

#include <chrono>
#include <optional>
#include <set>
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
    std::set<std::int64_t> latestDays;
    // Of each card download parsed, by the position of its file: its description without the
    // name and its verdict, which its copies share.
    std::unordered_map<std::size_t, std::pair<SourceFile, FileVerification>> described;
    std::vector<SourceFile> sources;
    std::vector<FileVerification> verdicts;  // of the files analysed, by position
    std::uint32_t filesMerged = 0;
    bool anyCard = false;
};

// False when a card download of the lot needs the whole group: damaged, refused for undecoded
// data, failing its check, or of a latest day another download has.
bool foldable(const ParsedLot& lot, Fold& fold) {
    for (std::size_t k = 0; k < lot.cards.size(); ++k) {
        const DriverCardFile& card = *lot.cards[k];
        if (cardDataDamaged(card) || !collectParseFailures({&card}).empty() || sign::checkFails(lot.verdicts[k]))
            return false;
        if (!fold.latestDays.insert(latestDayOf(card)).second) return false;
    }
    return true;
}

void foldLot(const std::vector<std::filesystem::path>& files, const ParsedLot& lot, std::uint32_t threadLimit,
             Fold& fold) {
    std::unordered_map<std::size_t, const DriverCardFile*> cardAt;
    std::vector<const DriverCardFile*> cards;
    for (std::size_t k = 0; k < lot.cards.size(); ++k) {
        const DriverCardFile& card = *lot.cards[k];
        cardAt.emplace(lot.positions[k], &card);
        cards.push_back(&card);
        fold.merge.add(card, latestDayOf(card), {}, 0);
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
    parseDriverFilesInLots(files, lotSize, [&](ParsedLot& lot) {
        if (!foldable(lot, fold)) {
            out.whole = true;
            return false;
        }
        foldLot(files, lot, options.threadLimit, fold);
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
