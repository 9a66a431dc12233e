#include "ddd/tacho/CardBatch.h"

#include <atomic>

#include "ddd/common/FileRead.h"
#include "ddd/common/Parallel.h"

namespace ddd {

namespace {

// One input file: its bytes and, when they parsed, its card, made on the worker's thread.
struct Slot {
    std::vector<std::uint8_t> bytes;
    std::unique_ptr<DriverCardFile> card;
};

void readAndParse(const std::filesystem::path& path, Slot& slot) {
    std::error_code ec;
    readFileBytes(path, slot.bytes, ec, kReadLimit);
    auto parsed = parseCardDownload(slot.bytes);
    if (auto* card = std::get_if<DriverCardFile>(&parsed)) {
        slot.card = std::make_unique<DriverCardFile>(std::move(*card));
    } else {
        std::vector<std::uint8_t>().swap(slot.bytes);  // not kept: free it now
    }
}

}  // namespace

ParsedDriverFiles parseDriverFiles(const std::vector<std::filesystem::path>& paths) {
    ParsedDriverFiles result;
    const std::size_t count = paths.size();
    if (count == 0) return result;
    std::vector<Slot> slots(count);

    // Card files differ in size and content several fold, so a fixed share per worker leaves
    // some workers idle while others still parse: each worker takes the next file instead.
    std::atomic<std::size_t> next{0};
    const std::uint32_t workers = detail::parallelWorkerCount(count, 0);
    parallelFor(workers, [&](std::uint64_t) {
        try {
            for (std::size_t i = next++; i < count; i = next++) readAndParse(paths[i], slots[i]);
        } catch (...) {
            next = count;  // the other workers take no further file
            throw;
        }
    });

    std::size_t parsed = 0;
    for (const Slot& slot : slots) parsed += slot.card ? 1 : 0;
    result.paths.reserve(parsed);
    result.buffers.reserve(parsed);
    result.files.reserve(parsed);
    for (std::size_t i = 0; i < count; ++i) {
        Slot& slot = slots[i];
        if (!slot.card) continue;
        result.paths.push_back(paths[i]);
        result.buffers.push_back(std::move(slot.bytes));
        result.files.push_back(std::move(slot.card));
    }
    return result;
}

std::vector<DriverCardFile> loadDriverCardFiles(const std::vector<std::string>& paths,
                                                std::vector<std::vector<std::uint8_t>>& buffers,
                                                std::string& error, std::string* failedPath) {
    std::vector<DriverCardFile> cards;
    const auto fail = [&](const std::string& path, std::string text) {
        if (!error.empty()) return;
        error = std::move(text);
        if (failedPath != nullptr) *failedPath = path;
    };
    cards.reserve(paths.size());
    buffers.reserve(buffers.size() + paths.size());
    for (const std::string& path : paths) {
        std::vector<std::uint8_t> bytes = readFileOrEmpty(path);
        if (bytes.empty()) {
            fail(path, "cannot read file: " + path);
            continue;
        }
        buffers.push_back(std::move(bytes));
        auto parsed = parseCardDownload(buffers.back());
        if (auto* card = std::get_if<DriverCardFile>(&parsed)) {
            cards.push_back(std::move(*card));
        } else {
            fail(path, path + ": " + std::get<ParseError>(parsed).message);
            buffers.pop_back();
        }
    }
    return cards;
}

}  // namespace ddd
