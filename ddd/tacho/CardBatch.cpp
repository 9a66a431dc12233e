#include "ddd/tacho/CardBatch.h"

#include <optional>

#include "ddd/common/FileRead.h"
#include "ddd/common/Parallel.h"

namespace ddd {

ParsedDriverFiles parseDriverFiles(const std::vector<std::filesystem::path>& paths) {
    ParsedDriverFiles result;
    if (paths.empty()) return result;
    struct Slot {
        std::vector<std::uint8_t> bytes;
        std::optional<DriverCardFile> card;
    };
    std::vector<Slot> slots(paths.size());
    parallelFor(paths.size(), [&](std::uint64_t i) {
        Slot& slot = slots[i];
        std::error_code ec;
        readFileBytes(paths[i], slot.bytes, ec, kReadLimit);
        auto parsed = parseCardDownload(slot.bytes);
        if (auto* card = std::get_if<DriverCardFile>(&parsed)) slot.card = std::move(*card);
    });
    for (std::size_t i = 0; i < slots.size(); ++i) {
        Slot& slot = slots[i];
        if (!slot.card) continue;
        result.paths.push_back(paths[i]);
        result.buffers.push_back(std::move(slot.bytes));
        result.files.push_back(std::make_unique<DriverCardFile>(std::move(*slot.card)));
    }
    return result;
}

std::vector<DriverCardFile> loadDriverCardFiles(const std::vector<std::string>& paths,
                                                std::vector<std::vector<std::uint8_t>>& buffers,
                                                std::string& error) {
    std::vector<DriverCardFile> cards;
    cards.reserve(paths.size());
    buffers.reserve(buffers.size() + paths.size());
    for (const std::string& path : paths) {
        std::vector<std::uint8_t> bytes = readFileOrEmpty(path);
        if (bytes.empty()) {
            if (error.empty()) error = "cannot read file: " + path;
            continue;
        }
        buffers.push_back(std::move(bytes));
        auto parsed = parseCardDownload(buffers.back());
        if (auto* card = std::get_if<DriverCardFile>(&parsed)) {
            cards.push_back(std::move(*card));
        } else {
            if (error.empty()) error = path + ": " + std::get<ParseError>(parsed).message;
            buffers.pop_back();
        }
    }
    return cards;
}

}  // namespace ddd
