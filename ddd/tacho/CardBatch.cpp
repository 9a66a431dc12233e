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

namespace ddd {

namespace {

// One input file: its bytes, the mark its read opened it with and, when they parsed, its card,
// made on the worker's thread. `other`: a card download of another card than the batch's.
struct Slot {
    std::vector<std::uint8_t> bytes;
    sign::ReadMark mark;
    std::unique_ptr<DriverCardFile> card;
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

// The parsed card downloads of a batch by content, so that a file equal to one of them is let
// go after one comparison. The bytes of a slot in it never change again.
class ContentIndex {
  public:
    explicit ContentIndex(std::vector<Slot>& slots) : slots_(slots) {}

    // The slot already held with these bytes, if any.
    std::optional<std::size_t> find(const std::vector<std::uint8_t>& bytes, std::size_t digest) {
        const std::lock_guard lock(mutex_);
        return findLocked(bytes, digest);
    }

    // Holds slot `index` (parsed) unless an equal one came first; that one's index then.
    std::optional<std::size_t> hold(std::size_t index, std::size_t digest) {
        const std::lock_guard lock(mutex_);
        if (auto equal = findLocked(slots_[index].bytes, digest)) return equal;
        held_.emplace(Key{slots_[index].bytes.size(), digest}, index);
        return std::nullopt;
    }

  private:
    using Key = std::pair<std::size_t, std::size_t>;  // size, digest

    std::optional<std::size_t> findLocked(const std::vector<std::uint8_t>& bytes, std::size_t digest) {
        const auto [begin, end] = held_.equal_range(Key{bytes.size(), digest});
        for (auto it = begin; it != end; ++it) {
            if (slots_[it->second].bytes == bytes) return it->second;
        }
        return std::nullopt;
    }

    std::vector<Slot>& slots_;
    std::mutex mutex_;
    std::multimap<Key, std::size_t> held_;
};

std::size_t contentDigest(const std::vector<std::uint8_t>& bytes) {
    return std::hash<std::string_view>{}(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// Reads the file into its slot; when its bytes equal a held card download's, sets `copyOf` and
// frees them, else parses them and holds the slot.
void readParseOrMatch(const std::filesystem::path& path, std::vector<Slot>& slots, std::size_t index,
                      ContentIndex& held, std::optional<std::size_t>& copyOf) {
    Slot& slot = slots[index];
    readMarked(path, slot);
    const std::size_t digest = contentDigest(slot.bytes);
    copyOf = slot.bytes.empty() ? std::nullopt : held.find(slot.bytes, digest);
    if (!copyOf) {
        auto parsed = parseCardDownload(slot.bytes);
        if (auto* card = std::get_if<DriverCardFile>(&parsed)) {
            slot.card = std::make_unique<DriverCardFile>(std::move(*card));
            copyOf = held.hold(index, digest);  // an equal one parsed meanwhile on another worker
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
        result.buffers.push_back(std::move(slot.bytes));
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

// Takes every parsed download's verdict and moves those set aside for it, with their copies, out
// of the parsed files.
void takeVerdicts(ParsedDriverFiles& parsed) {
    std::vector<std::span<const std::uint8_t>> views(parsed.buffers.begin(), parsed.buffers.end());
    parsed.verdicts = sign::downloadVerdicts(parsed.paths, views, parsed.marks);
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
        kept.buffers.push_back(std::move(parsed.buffers[k]));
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
    ContentIndex held(slots);
    forEachFile(count, [&](std::size_t i) { readParseOrMatch(paths[i], slots, i, held, copyOf[i]); });
    std::vector<std::size_t> resultIndex;
    ParsedDriverFiles result = collectParsed(paths, slots, resultIndex);
    for (std::size_t i = 0; i < count; ++i) {
        if (copyOf[i]) result.copies.push_back({paths[i], resultIndex[*copyOf[i]]});
    }
    takeVerdicts(result);
    return result;
}

CardsInOrder cardsInRequestOrder(const std::vector<std::filesystem::path>& requested,
                                 const ParsedDriverFiles& parsed) {
    std::unordered_map<std::string_view, const DriverCardFile*> byPath;
    byPath.reserve(parsed.paths.size() + parsed.copies.size());
    for (std::size_t k = 0; k < parsed.paths.size(); ++k)
        byPath.emplace(parsed.paths[k].native(), parsed.files[k].get());
    for (const SameContentCopy& copy : parsed.copies)
        byPath.emplace(copy.path.native(), parsed.files[copy.of].get());
    CardsInOrder out;
    for (const std::filesystem::path& path : requested) {
        const auto at = byPath.find(path.native());
        if (at == byPath.end()) continue;
        out.paths.push_back(path);
        out.cards.push_back(at->second);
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
