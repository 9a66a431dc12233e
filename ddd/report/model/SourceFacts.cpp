/*
 * Sorts a driver group's downloads into those the analysis reads and those left out with a reason,
 * and records what each one lacks. One decision runs through the group functions: damaged cards
 * are set aside only while the group has an undamaged one, so the verdict, the analysed list and
 * the descriptions agree. Descriptions are built per file first; markUnchecked then compares the
 * verdicts of those still in state used. Cards, names and verdicts are parallel lists matched by
 * index. The predicates near the end judge a finished SourceFile.
 */
#include "ddd/report/model/SourceFacts.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "ddd/common/Parallel.h"
#include "ddd/tacho/CardIdentity.h"
#include "ddd/tacho/GroupVerdicts.h"
#include "ddd/tacho/VerifyDownload.h"

namespace ddd::report {

namespace {

// A present application is not enough: the block itself has to have been read, though it may still
// hold no activity.
bool hasActivityBlock(const std::optional<CardApplicationData>& app) {
    return app && app->driverActivityData.has_value();
}

// Decides whether damaged cards are set aside. A null entry does not count as undamaged, and an
// empty list gives false, so nothing is set aside then.
bool hasUndamaged(const std::vector<const DriverCardFile*>& cards) {
    return std::any_of(cards.begin(), cards.end(),
                       [](const DriverCardFile* c) { return c != nullptr && !cardDataDamaged(*c); });
}

}  // namespace

// No value means that the shape gives no reason to set the file aside; unusedState then looks at
// the card identity.
std::optional<SourceState> setAsideState(CardFileFault fault) {
    switch (fault) {
        case CardFileFault::severalDownloads:
            return SourceState::several;
        case CardFileFault::trailingBytes:
            return SourceState::trailing;
        case CardFileFault::strayBytes:
            return SourceState::stray;
        case CardFileFault::none:
            break;
    }
    return std::nullopt;
}

// The fault is tested first, so a cut file that also holds several downloads is reported as
// several. Cut needs both the cut flag and a known identity; a cut file whose card is unknown ends
// as skipped.
SourceState unusedState(const CutIdentity& read) {
    if (const std::optional<SourceState> state = setAsideState(read.fault)) return *state;
    return read.cut && read.identity ? SourceState::cut : SourceState::skipped;
}

bool cardDataDamaged(const DriverCardFile& card) { return cardRecordsDamaged(card); }

// Without an undamaged file the list is returned as it came, null entries included; otherwise
// nulls and damaged cards are dropped and the order is kept.
std::vector<const DriverCardFile*> analysedCardFiles(const std::vector<const DriverCardFile*>& files) {
    if (!hasUndamaged(files)) return files;
    std::vector<const DriverCardFile*> out;
    out.reserve(files.size());
    for (const DriverCardFile* file : files) {
        if (file != nullptr && !cardDataDamaged(*file)) out.push_back(file);
    }
    return out;
}

// Has to filter exactly as analysedCardFiles does, or the group verdict would speak for downloads
// that the analysis did not read. With cards good, damaged, good, the verdicts at 0 and 2 are
// passed on; with damaged cards alone, all are.
FileVerification analysedVerdict(const std::vector<const DriverCardFile*>& cards,
                                 const std::vector<FileVerification>& verdicts) {
    const bool setAside = hasUndamaged(cards);
    std::vector<FileVerification> analysed;
    for (std::size_t i = 0; i < cards.size() && i < verdicts.size(); ++i) {
        if (!(setAside && cardDataDamaged(*cards[i]))) analysed.push_back(verdicts[i]);
    }
    return sign::groupVerdict(analysed);
}

std::vector<SourceFile> describeParsedSources(const std::vector<std::string>& names,
                                              const std::vector<FileVerification>& verdicts,
                                              const std::vector<const DriverCardFile*>& cards) {
    const bool setAside = hasUndamaged(cards);
    std::vector<SourceFile> out(cards.size());
    // Each item writes only its own slot of the presized vector, so the outcome does not depend on
    // the order in which items are handled.
    forEachItem(cards.size(), 0, [&](std::uint64_t i) {
        if (setAside && cardDataDamaged(*cards[i])) {
            out[i] = unusedSource(names[i], SourceState::damaged);
        } else {
            out[i] = describeCardSource(names[i], verdicts[i], *cards[i]);
        }
    });
    // Has to follow the loop, because it picks its sources by the state set there.
    markUnchecked(out, verdicts);
    return out;
}

// Verdicts are compared among used sources only, so a file set aside can neither confirm another
// nor be marked. The result is indexed by position among the used ones, and `used` maps it back:
// with states used, damaged, used it holds 0 and 2, so unchecked[1] belongs to sources[2].
void markUnchecked(std::vector<SourceFile>& sources, const std::vector<FileVerification>& verdicts) {
    std::vector<std::size_t> used;
    std::vector<FileVerification> analysed;
    for (std::size_t i = 0; i < sources.size() && i < verdicts.size(); ++i) {
        if (sources[i].state != SourceState::used) continue;
        used.push_back(i);
        analysed.push_back(verdicts[i]);
    }
    const std::vector<bool> unchecked = sign::uncheckedBesideChecked(analysed);
    for (std::size_t k = 0; k < used.size(); ++k)
        if (unchecked[k]) sources[used[k]].unchecked = analysed[k].status;
}

// Each SourceFile starts in state used, so markUnchecked weighs every one of them. Entries are
// erased only afterwards, since removing the passing ones earlier would break the index match with
// the verdicts and take away the download that confirms the others.
std::vector<SourceFile> sourcesNamedForTheirCheck(const std::vector<std::string>& names,
                                                  const std::vector<FileVerification>& verdicts) {
    std::vector<SourceFile> all;
    for (std::size_t i = 0; i < names.size() && i < verdicts.size(); ++i) {
        SourceFile s;
        s.name = names[i];
        s.failedCheck = sign::checkFails(verdicts[i]);
        all.push_back(std::move(s));
    }
    markUnchecked(all, verdicts);
    std::erase_if(all, [](const SourceFile& s) { return !s.failedCheck && s.unchecked.empty(); });
    return all;
}

SourceFile describeCardSource(std::string name, const FileVerification& verification,
                              const DriverCardFile& card) {
    SourceFile s;
    s.name = std::move(name);
    s.firstGenerationActivity = hasActivityBlock(card.gen1);
    s.secondGenerationActivity = hasActivityBlock(card.gen2);
    s.missingRecords = verification.missingRecords;
    s.failedCheck = sign::checkFails(verification);
    return s;
}

SourceFile unusedSource(std::string name, SourceState state) {
    SourceFile s;
    s.name = std::move(name);
    s.state = state;
    return s;
}

// Each requested path is looked up among the parsed files and copies first, then among those that
// failed their check; a path in neither is opened again to learn why it did not parse.
std::vector<SourceFile> describeGroupSources(const std::vector<std::filesystem::path>& requested,
                                             const ParsedDriverFiles& parsed) {
    // The keys are views into path strings owned by `parsed`, which has to stay unchanged while
    // the maps are in use. emplace keeps the first index when a path occurs twice.
    std::unordered_map<std::string_view, std::size_t> parsedAt;
    parsedAt.reserve(parsed.paths.size() + parsed.copies.size());
    for (std::size_t k = 0; k < parsed.paths.size(); ++k) parsedAt.emplace(parsed.paths[k].native(), k);
    // A copy of a parsed file is described from that file's bytes: they are its own.
    for (const SameContentCopy& copy : parsed.copies) parsedAt.emplace(copy.path.native(), copy.of);
    std::unordered_map<std::string_view, std::size_t> failedAt;
    for (std::size_t k = 0; k < parsed.failedCheck.size(); ++k) failedAt.emplace(parsed.failedCheck[k].path.native(), k);
    std::vector<const DriverCardFile*> cards;
    for (const auto& file : parsed.files) cards.push_back(file.get());
    const bool setAside = hasUndamaged(cards);
    std::vector<SourceFile> out(requested.size());
    // Slots of files that are not described keep a default verdict; markUnchecked passes over them
    // because their state is not used.
    std::vector<FileVerification> verdicts(requested.size());
    forEachItem(requested.size(), 0, [&](std::uint64_t i) {
        const std::filesystem::path& path = requested[i];
        std::string name = path.filename().string();
        const auto at = parsedAt.find(path.native());
        if (at != parsedAt.end()) {
            const std::size_t k = at->second;
            if (setAside && cardDataDamaged(*parsed.files[k])) {
                out[i] = unusedSource(std::move(name), SourceState::damaged);
            } else {
                // A batch made without its verdicts has each download checked here.
                verdicts[i] = k < parsed.verdicts.size() ? parsed.verdicts[k] : sign::verifyDownload(parsed.buffers[k]);
                out[i] = describeCardSource(std::move(name), verdicts[i], *parsed.files[k]);
            }
            return;
        }
        if (failedAt.contains(path.native())) {
            out[i] = unusedSource(std::move(name), SourceState::tampered);
            return;
        }
        out[i] = unusedSource(std::move(name), unusedState(readCutDriverIdentity(path)));
    });
    markUnchecked(out, verdicts);
    return out;
}

bool sourceComplete(const SourceFile& source) {
    return source.state == SourceState::used && source.unchecked.empty() &&
           (source.firstGenerationActivity || source.secondGenerationActivity) &&
           source.missingRecords.empty();
}

// Takes "EF 0x0504 (Gen1)" apart from both ends: the prefix goes, then the suffix, which sets
// generation 1, and "0504" remains. Exactly four digits are accepted, so the value fits 16 bits;
// they build up as 0, 5, 80, 1284, which is 0x0504. Lower-case hex digits give no record.
std::optional<NamedCardRecord> namedCardRecord(std::string_view entry) {
    constexpr std::string_view prefix = "EF 0x";
    constexpr std::string_view gen1 = " (Gen1)";
    if (!entry.starts_with(prefix)) return std::nullopt;
    entry.remove_prefix(prefix.size());
    NamedCardRecord record{0, 2};
    if (entry.ends_with(gen1)) {
        entry.remove_suffix(gen1.size());
        record.generation = 1;
    }
    if (entry.size() != 4) return std::nullopt;
    for (const char c : entry) {
        const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (digit < 0) return std::nullopt;
        record.fid = static_cast<std::uint16_t>(record.fid * 16 + digit);
    }
    return record;
}

bool missingRecordFeedsAnalysis(std::string_view entry) {
    const std::optional<NamedCardRecord> record = namedCardRecord(entry);
    // An entry that names no record in the known form counts as needed, so an unfamiliar name
    // makes the analysis partial rather than whole.
    if (!record) return true;
    return record->fid != 0x0507 && record->fid != 0x0523 && record->fid != 0x0524;
}

// Looser than sourceComplete: records the analysis does not read may be missing, and an unchecked
// signature does not matter here.
bool sourceGivesWholeAnalysis(const SourceFile& source) {
    return source.state == SourceState::used &&
           (source.firstGenerationActivity || source.secondGenerationActivity) &&
           std::none_of(source.missingRecords.begin(), source.missingRecords.end(),
                        [](const std::string& entry) { return missingRecordFeedsAnalysis(entry); });
}

// An empty list gives false, as does one made up of unknown stretches alone.
bool holdsActivityData(const std::vector<ActivitySpan>& spans) {
    return std::any_of(spans.begin(), spans.end(),
                       [](const ActivitySpan& s) { return s.activity != kActivityUnknown; });
}

// These words end up in the analysis JSON, so changing one changes the output. They do not all
// match the enumerator names: several becomes "multiple", and tampered takes the key that the
// signature code defines.
const char* sourceStateKey(SourceState state) {
    switch (state) {
        case SourceState::cut:
            return "cut";
        case SourceState::skipped:
            return "skipped";
        case SourceState::damaged:
            return "damaged";
        case SourceState::several:
            return "multiple";
        case SourceState::trailing:
            return "trailing";
        case SourceState::stray:
            return "stray";
        case SourceState::tampered:
            return sign::kFailedCheckKey;
        case SourceState::used:
            break;
    }
    return "used";
}

}  // namespace ddd::report
