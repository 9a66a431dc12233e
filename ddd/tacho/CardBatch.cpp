#include "ddd/tacho/CardBatch.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "ddd/common/FileRead.h"
#include "ddd/common/Parallel.h"
#include "ddd/tacho/GroupVerdicts.h"
#include "ddd/tacho/Sha.h"

namespace ddd {

namespace {

// One input file: its bytes, the mark its read opened it with and, when they parsed, its card,
// made on the worker's thread. `other`: a card download of another card than the batch's.
struct Slot {
    std::vector<std::uint8_t> bytes;
    sign::ReadMark mark;
    std::unique_ptr<DriverCardFile> card;
    ContentKey content;  // parseDriverFilesOnce and parseDriverFilesInLots only
    bool other = false;
};

void readMarked(const std::filesystem::path& path, Slot& slot) {
    std::error_code ec;
    platform::FileStatus opened;
    if (readFileBytes(path, slot.bytes, ec, kReadLimit, opened)) slot.mark = opened;
}

void readAndParse(const std::filesystem::path& path, Slot& slot, const BatchMember& member) {
    readMarked(path, slot);
    auto parsed = parseCardDownload(slot.bytes);
    if (auto* card = std::get_if<DriverCardFile>(&parsed)) {
        if (!member || member(slot.bytes)) {
            slot.card = std::make_unique<DriverCardFile>(std::move(*card));
            return;
        }
        slot.other = true;
    }
    std::vector<std::uint8_t>().swap(slot.bytes);  // not kept: free it now
}

ContentKey contentKeyOf(const std::vector<std::uint8_t>& bytes) {
    ContentKey key;
    key.size = bytes.size();
    const std::vector<std::uint8_t> digest = sha256(bytes);
    std::copy_n(digest.begin(), std::min(digest.size(), key.digest.size()), key.digest.begin());
    return key;
}

// The parsed card downloads of a batch by content, so that a file equal to one of them is let go
// after one digest, and the held one's bytes need not stay.
class ContentIndex {
  public:
    // The slot already held with this content, if any.
    std::optional<std::size_t> find(const ContentKey& key) {
        const std::lock_guard lock(mutex_);
        const auto at = held_.find(key);
        return at == held_.end() ? std::nullopt : std::optional<std::size_t>(at->second);
    }

    // Holds slot `index` unless an equal one came first; that one's index then.
    std::optional<std::size_t> hold(std::size_t index, const ContentKey& key) {
        const std::lock_guard lock(mutex_);
        const auto [at, fresh] = held_.emplace(key, index);
        return fresh ? std::nullopt : std::optional<std::size_t>(at->second);
    }

  private:
    std::mutex mutex_;
    std::map<ContentKey, std::size_t> held_;
};

// Reads the file into its slot and keeps its content key; when its content equals a held card
// download's, sets `copyOf` and frees its bytes, else parses them and holds the slot (its bytes
// stay until its verdict).
void readParseOrMatch(const std::filesystem::path& path, Slot& slot, std::size_t index, ContentIndex& held,
                      std::optional<std::size_t>& copyOf) {
    readMarked(path, slot);
    slot.content = contentKeyOf(slot.bytes);
    copyOf = slot.bytes.empty() ? std::nullopt : held.find(slot.content);
    if (!copyOf) {
        auto parsed = parseCardDownload(slot.bytes);
        if (auto* card = std::get_if<DriverCardFile>(&parsed)) {
            slot.card = std::make_unique<DriverCardFile>(std::move(*card));
            copyOf = held.hold(index, slot.content);  // an equal one parsed meanwhile on another worker
            if (!copyOf) return;
            slot.card.reset();
        }
    }
    std::vector<std::uint8_t>().swap(slot.bytes);
}

// Runs `each(i)` for every file on several workers, each taking the next file: card files differ
// in size and content several fold, so a fixed share per worker would leave some idle.
template <typename Each>
void forEachFile(std::size_t count, Each&& each) {
    std::atomic<std::size_t> next{0};
    const std::uint32_t workers = detail::parallelWorkerCount(count, 0);
    parallelFor(workers, [&](std::uint64_t) {
        try {
            for (std::size_t i = next++; i < count; i = next++) each(i);
        } catch (...) {
            next = count;  // the other workers take no further file
            throw;
        }
    });
}

// The parsed slots in input order; `resultIndex[i]` becomes slot i's index in the result.
ParsedDriverFiles collectParsed(const std::vector<std::filesystem::path>& paths, std::vector<Slot>& slots,
                                std::vector<std::size_t>& resultIndex) {
    ParsedDriverFiles result;
    std::size_t parsed = 0;
    for (const Slot& slot : slots) parsed += slot.card ? 1 : 0;
    result.paths.reserve(parsed);
    result.buffers.reserve(parsed);
    result.files.reserve(parsed);
    result.marks.reserve(parsed);
    resultIndex.assign(slots.size(), 0);
    for (std::size_t i = 0; i < slots.size(); ++i) {
        Slot& slot = slots[i];
        if (slot.other) result.otherCards.push_back(paths[i]);
        if (!slot.card) continue;
        resultIndex[i] = result.paths.size();
        result.paths.push_back(paths[i]);
        if (!slot.bytes.empty()) result.buffers.push_back(std::move(slot.bytes));
        result.files.push_back(std::move(slot.card));
        result.marks.push_back(slot.mark);
    }
    return result;
}

}  // namespace

std::vector<bool> setAsideCards(const std::vector<const DriverCardFile*>& cards,
                                const std::vector<FileVerification>& verdicts) {
    std::vector<bool> aside = sign::setAsideForCheck(verdicts);
    for (std::size_t k = 0; k < aside.size() && k < cards.size(); ++k) {
        if (aside[k] && cardRecordsDamaged(*cards[k])) aside[k] = false;
    }
    return aside;
}

namespace {

// Moves the parsed downloads set aside for their verdicts, with their copies, out of the parsed
// files.
void setAsideForVerdicts(ParsedDriverFiles& parsed) {
    std::vector<const DriverCardFile*> cards;
    for (const auto& file : parsed.files) cards.push_back(file.get());
    const std::vector<bool> aside = setAsideCards(cards, parsed.verdicts);
    if (std::find(aside.begin(), aside.end(), true) == aside.end()) return;
    ParsedDriverFiles kept;
    std::vector<std::size_t> keptIndex(aside.size(), 0);
    for (std::size_t k = 0; k < aside.size(); ++k) {
        if (aside[k]) {
            parsed.failedCheck.push_back({parsed.paths[k], parsed.verdicts[k]});
            continue;
        }
        keptIndex[k] = kept.paths.size();
        kept.paths.push_back(std::move(parsed.paths[k]));
        if (k < parsed.buffers.size()) kept.buffers.push_back(std::move(parsed.buffers[k]));
        kept.files.push_back(std::move(parsed.files[k]));
        kept.verdicts.push_back(std::move(parsed.verdicts[k]));
        kept.marks.push_back(parsed.marks[k]);
    }
    for (SameContentCopy& copy : parsed.copies) {
        if (aside[copy.of]) {
            // A copy's verdict is its equal's: the bytes are the same (the verdicts of the set-aside
            // files stay where they were).
            parsed.failedCheck.push_back({std::move(copy.path), parsed.verdicts[copy.of]});
        } else {
            kept.copies.push_back({std::move(copy.path), keptIndex[copy.of]});
        }
    }
    kept.failedCheck = std::move(parsed.failedCheck);
    kept.otherCards = std::move(parsed.otherCards);
    parsed = std::move(kept);
}

// Takes every parsed download's verdict and sets aside those that fail.
void takeVerdicts(ParsedDriverFiles& parsed) {
    std::vector<std::span<const std::uint8_t>> views(parsed.buffers.begin(), parsed.buffers.end());
    parsed.verdicts = sign::downloadVerdicts(parsed.paths, views, parsed.marks);
    setAsideForVerdicts(parsed);
}

// Files read, parsed and checked together before their bytes are let go.
constexpr std::size_t kFilesPerLot = 128;

// Takes the verdict of every download of slots [begin, end) that is held, then lets go of their
// bytes and of their cards' records, which point into them.
void checkAndRelease(const std::vector<std::filesystem::path>& paths, std::vector<Slot>& slots, std::size_t begin,
                     std::size_t end, std::vector<FileVerification>& verdicts) {
    std::vector<std::filesystem::path> lotPaths;
    std::vector<std::span<const std::uint8_t>> views;
    std::vector<sign::ReadMark> marks;
    std::vector<std::size_t> held;
    for (std::size_t i = begin; i < end; ++i) {
        if (!slots[i].card) continue;
        lotPaths.push_back(paths[i]);
        views.emplace_back(slots[i].bytes);
        marks.push_back(slots[i].mark);
        held.push_back(i);
    }
    if (held.empty()) return;
    std::vector<FileVerification> checked = sign::downloadVerdicts(lotPaths, views, marks);
    for (std::size_t j = 0; j < held.size(); ++j) {
        Slot& slot = slots[held[j]];
        verdicts[held[j]] = std::move(checked[j]);
        std::vector<TlvRecord>().swap(slot.card->records);
        std::vector<std::uint8_t>().swap(slot.bytes);
    }
}

}  // namespace

ParsedDriverFiles parseDriverFiles(const std::vector<std::filesystem::path>& paths, const BatchMember& member) {
    const std::size_t count = paths.size();
    if (count == 0) return {};
    std::vector<Slot> slots(count);
    forEachFile(count, [&](std::size_t i) { readAndParse(paths[i], slots[i], member); });
    std::vector<std::size_t> resultIndex;
    ParsedDriverFiles result = collectParsed(paths, slots, resultIndex);
    takeVerdicts(result);
    return result;
}

ParsedDriverFiles parseDriverFilesOnce(const std::vector<std::filesystem::path>& paths) {
    const std::size_t count = paths.size();
    if (count == 0) return {};
    std::vector<Slot> slots(count);
    std::vector<std::optional<std::size_t>> copyOf(count);
    std::vector<FileVerification> verdicts(count);
    ContentIndex held;
    // A lot at a time, so that the bytes held grow with the lot, not with the driver's downloads.
    for (std::size_t begin = 0; begin < count; begin += kFilesPerLot) {
        const std::size_t end = std::min(count, begin + kFilesPerLot);
        forEachFile(end - begin, [&](std::size_t k) {
            const std::size_t i = begin + k;
            readParseOrMatch(paths[i], slots[i], i, held, copyOf[i]);
        });
        checkAndRelease(paths, slots, begin, end, verdicts);
    }
    std::vector<FileVerification> heldVerdicts;
    for (std::size_t i = 0; i < count; ++i) {
        if (slots[i].card) heldVerdicts.push_back(std::move(verdicts[i]));
    }
    std::vector<std::size_t> resultIndex;
    ParsedDriverFiles result = collectParsed(paths, slots, resultIndex);
    result.verdicts = std::move(heldVerdicts);
    for (std::size_t i = 0; i < count; ++i) {
        if (copyOf[i]) result.copies.push_back({paths[i], resultIndex[*copyOf[i]]});
    }
    setAsideForVerdicts(result);
    return result;
}

void parseDriverFilesInLots(const std::vector<std::filesystem::path>& paths, std::size_t lotSize,
                            const std::function<bool(ParsedLot&)>& take) {
    const std::size_t count = paths.size();
    ContentIndex held;
    for (std::size_t begin = 0; begin < count; begin += lotSize) {
        const std::size_t end = std::min(count, begin + lotSize);
        const std::vector<std::filesystem::path> lotPaths(paths.begin() + static_cast<std::ptrdiff_t>(begin),
                                                          paths.begin() + static_cast<std::ptrdiff_t>(end));
        std::vector<Slot> slots(end - begin);
        std::vector<std::optional<std::size_t>> copyOf(end - begin);
        std::vector<FileVerification> verdicts(end - begin);
        forEachFile(end - begin,
                    [&](std::size_t k) { readParseOrMatch(lotPaths[k], slots[k], begin + k, held, copyOf[k]); });
        checkAndRelease(lotPaths, slots, 0, end - begin, verdicts);
        ParsedLot lot;
        lot.begin = begin;
        lot.end = end;
        for (std::size_t k = 0; k < slots.size(); ++k) {
            if (copyOf[k]) lot.copies.emplace_back(begin + k, *copyOf[k]);
            if (!slots[k].card) continue;
            lot.positions.push_back(begin + k);
            lot.cards.push_back(std::move(slots[k].card));
            lot.verdicts.push_back(std::move(verdicts[k]));
            lot.contents.push_back(slots[k].content);
        }
        slots.clear();
        if (!take(lot)) return;
    }
}

std::unique_ptr<DriverCardFile> parseDriverFileAgain(const std::filesystem::path& path, const ContentKey& content) {
    Slot slot;
    readMarked(path, slot);
    if (slot.bytes.empty() || contentKeyOf(slot.bytes) != content) return nullptr;
    auto parsed = parseCardDownload(slot.bytes);
    auto* card = std::get_if<DriverCardFile>(&parsed);
    if (card == nullptr) return nullptr;
    auto again = std::make_unique<DriverCardFile>(std::move(*card));
    // The records point into the bytes, which go when this returns.
    std::vector<TlvRecord>().swap(again->records);
    return again;
}

std::vector<const DriverCardFile*> cardsOfRequested(const std::vector<std::filesystem::path>& requested,
                                                    const ParsedDriverFiles& parsed) {
    std::unordered_map<std::string_view, const DriverCardFile*> byPath;
    byPath.reserve(parsed.paths.size() + parsed.copies.size());
    for (std::size_t k = 0; k < parsed.paths.size(); ++k)
        byPath.emplace(parsed.paths[k].native(), parsed.files[k].get());
    for (const SameContentCopy& copy : parsed.copies)
        byPath.emplace(copy.path.native(), parsed.files[copy.of].get());
    std::vector<const DriverCardFile*> out;
    out.reserve(requested.size());
    for (const std::filesystem::path& path : requested) {
        const auto at = byPath.find(path.native());
        out.push_back(at == byPath.end() ? nullptr : at->second);
    }
    return out;
}

CardsInOrder cardsInRequestOrder(const std::vector<std::filesystem::path>& requested,
                                 const ParsedDriverFiles& parsed) {
    const std::vector<const DriverCardFile*> cards = cardsOfRequested(requested, parsed);
    CardsInOrder out;
    for (std::size_t k = 0; k < requested.size(); ++k) {
        if (cards[k] == nullptr) continue;
        out.paths.push_back(requested[k]);
        out.cards.push_back(cards[k]);
    }
    return out;
}

std::vector<DriverCardFile> loadDriverCardFiles(const std::vector<std::string>& paths,
                                                std::vector<std::vector<std::uint8_t>>& buffers,
                                                std::string& error, std::string* failedPath,
                                                std::vector<sign::ReadMark>* marks) {
    std::vector<DriverCardFile> cards;
    const auto fail = [&](const std::string& path, std::string text) {
        if (!error.empty()) return;
        error = std::move(text);
        if (failedPath != nullptr) *failedPath = path;
    };
    cards.reserve(paths.size());
    buffers.reserve(buffers.size() + paths.size());
    for (const std::string& path : paths) {
        Slot slot;
        readMarked(std::filesystem::path(path), slot);
        std::vector<std::uint8_t> bytes = std::move(slot.bytes);
        if (bytes.empty()) {
            fail(path, "cannot read file: " + path);
            continue;
        }
        buffers.push_back(std::move(bytes));
        auto parsed = parseCardDownload(buffers.back());
        if (auto* card = std::get_if<DriverCardFile>(&parsed)) {
            cards.push_back(std::move(*card));
            if (marks != nullptr) marks->push_back(slot.mark);
        } else {
            fail(path, path + ": " + std::get<ParseError>(parsed).message);
            buffers.pop_back();
        }
    }
    return cards;
}

}  // namespace ddd
