#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "ddd/tacho/VuFileShape.h"

#include "ddd/tacho/CardContainer.h"

// Whether the file of a unit download holds one download: a copy tool or a careless merge
// appends a second download (of the same unit, a cut copy, another vehicle's) to the first.

namespace ddd {
namespace {

constexpr std::uint64_t kGen1SignatureSize = 128;

// The generation of a unit download's TREP: 1 or 2 (of the second, both versions: a download of
// the second version holds blocks of the first's TREPs too); none for a byte that is no TREP of
// a data block.
std::optional<std::uint8_t> generationOf(std::uint8_t trep) {
    const std::uint8_t kind = trep & 0x0F;
    const std::uint8_t high = trep >> 4;
    if (kind < 1 || kind > 5 || high == 1 || high > 3) return std::nullopt;
    return high == 0 ? 1 : 2;
}

// The blocks a download holds once: the overview, the events and faults, the technical data
// (of either generation). A download holds a block of activities per day and may hold several of
// detailed speed; those tell no second download by themselves (a day's date is no safe key: copies
// with dates made equal exist), the blocks that open a second one do. Empty for other blocks.
std::optional<std::uint8_t> blockKey(const VuBlockSpan& span) {
    const std::uint8_t kind = span.trep & 0x0F;
    if (!generationOf(span.trep) || (kind != 1 && kind != 3 && kind != 5)) return std::nullopt;
    return span.trep;
}

bool sameBlock(std::span<const std::uint8_t> bytes, const VuBlockSpan& a, const VuBlockSpan& b) {
    return a.end - a.offset == b.end - b.offset &&
           std::memcmp(bytes.data() + a.offset, bytes.data() + b.offset, static_cast<std::size_t>(a.end - a.offset)) == 0;
}

std::vector<VuBlockSpan> gen1BlockSpans(std::span<const std::uint8_t> bytes) {
    const VuGen1Framing framing = frameVuDownloadGen1(bytes);
    std::vector<VuBlockSpan> spans;
    spans.reserve(framing.blocks.size() + 1);
    for (const VuBlockFrame& block : framing.blocks)
        spans.push_back({block.blockOffset, block.signatureOffset + kGen1SignatureSize, block.trep, true});
    const std::uint64_t end = spans.empty() ? 0 : spans.back().end;
    // The block the walk stopped at: cut short, or damaged inside.
    if (!framing.framed && spans.size() < kMaxVuBlockSpans && isGen1VuDownload(bytes.subspan(end)))
        spans.push_back({end, bytes.size(), bytes[end + 1], false});
    return spans;
}

// Where a block of another generation than the first block's begins: a download holds the
// blocks of one, so that is a second download.
std::optional<std::uint64_t> otherGenerationAt(std::span<const std::uint8_t> bytes, const std::vector<VuBlockSpan>& spans) {
    if (spans.empty()) return std::nullopt;
    const std::optional<std::uint8_t> first = generationOf(spans.front().trep);
    for (const VuBlockSpan& span : spans) {
        const std::optional<std::uint8_t> generation = generationOf(span.trep);
        if (generation && first && *generation != *first) return span.offset;
    }
    // The first generation's walk stops at a block of the second.
    const std::uint64_t end = spans.back().end;
    if (spans.back().whole && bytes.size() - end >= 2 && bytes[end] == 0x76) {
        const std::optional<std::uint8_t> generation = generationOf(bytes[end + 1]);
        if (generation && first && *generation != *first) return end;
    }
    return std::nullopt;
}

}  // namespace

std::vector<VuBlockSpan> vuBlockSpans(std::span<const std::uint8_t> bytes) {
    return isGen1VuDownload(bytes) ? gen1BlockSpans(bytes) : vuGen2BlockSpans(bytes);
}

std::optional<std::uint64_t> vuSecondDownloadAt(std::span<const std::uint8_t> bytes) {
    const std::vector<VuBlockSpan> spans = vuBlockSpans(bytes);
    const std::optional<std::uint64_t> otherGeneration = otherGenerationAt(bytes, spans);
    std::unordered_map<std::uint8_t, std::size_t> firstOf;
    std::optional<std::uint64_t> firstRepeat;
    for (std::size_t i = 0; i < spans.size(); ++i) {
        const std::optional<std::uint8_t> key = blockKey(spans[i]);
        if (!key) continue;
        if (otherGeneration && spans[i].offset >= *otherGeneration) break;
        const auto [it, isNew] = firstOf.try_emplace(*key, i);
        if (isNew) continue;
        if (!firstRepeat) firstRepeat = spans[i].offset;
        // The second set of blocks begins at its first repeat.
        if (!spans[i].whole || !sameBlock(bytes, spans[it->second], spans[i])) return firstRepeat;
    }
    // Blocks repeated byte for byte and then bytes that frame no block: a copy cut short.
    const bool framesToEnd = !spans.empty() && spans.back().whole && spans.back().end == bytes.size();
    if (firstRepeat && (!framesToEnd || otherGeneration)) return firstRepeat;
    return otherGeneration;
}

CardFileFault unitFileFault(std::span<const std::uint8_t> bytes, const VuDownload& parsed) {
    if (parsed.framed && namesTwoVehicles(parsed)) return CardFileFault::severalDownloads;
    return cardFileFault(bytes);
}

std::vector<UnitFileVehicle> unitFileVehicles(std::span<const std::uint8_t> bytes) {
    std::vector<UnitFileVehicle> vehicles;
    const auto add = [&vehicles](const VuDownload& d) {
        UnitFileVehicle v{d.vinConflict ? std::string() : d.vin, d.plateConflict ? std::string() : d.plate};
        if (v.vin.empty() && v.plate.empty()) return;
        const auto same = [&v](const UnitFileVehicle& o) { return o.vin == v.vin && o.plate == v.plate; };
        if (std::none_of(vehicles.begin(), vehicles.end(), same)) vehicles.push_back(std::move(v));
    };
    std::span<const std::uint8_t> rest = bytes;
    // Each download up to the next one's first block; at most a few: a file of more is rare.
    for (int n = 0; n < 8 && !rest.empty(); ++n) {
        const std::optional<std::uint64_t> second = vuSecondDownloadAt(rest);
        const std::span<const std::uint8_t> one = second ? rest.first(static_cast<std::size_t>(*second)) : rest;
        add(parseVuDownload(one));
        if (!second) break;
        rest = rest.subspan(static_cast<std::size_t>(*second));
    }
    return vehicles;
}

}  // namespace ddd
