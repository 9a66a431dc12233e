#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace ddd {

// The indices of items (up to 2^32 - 1 of them, kept elsewhere) found by a 64-bit hash of their
// key: open addressing in one array, a slot holding an item's index + 1 under the high half of
// its hash (0: free), so that a probe looks at an item only where the hashes agree. A table of
// millions of items thus needs no node per item, and a look-up costs one slot's cache line
// before the item itself.
class IndexSlots {
  public:
    static constexpr std::uint32_t kNone = ~std::uint32_t{0};

    // The hash of a text or of bytes, for tables whose items are found by them.
    static std::uint64_t hashOf(std::string_view bytes) { return std::hash<std::string_view>{}(bytes); }

    // Empties the table and gives it room for `items` at most half full; prepare(data, bytes)
    // may make its fresh memory ready before it is zeroed.
    void reset(std::size_t items) {
        reset(items, [](const void*, std::size_t) {});
    }
    template <class Prepare>
    void reset(std::size_t items, const Prepare& prepare) {
        const std::size_t size = std::bit_ceil(std::max<std::size_t>(items * 2, 64));
        std::vector<std::uint64_t>().swap(slots_);
        slots_.reserve(size);
        prepare(slots_.data(), size * sizeof(std::uint64_t));
        slots_.resize(size, 0);
    }
    // Lets go of the table's memory.
    void release() { std::vector<std::uint64_t>().swap(slots_); }
    // True when `items` would fill more than half of it (an empty table has no room).
    bool tooFullFor(std::size_t items) const { return items * 2 > slots_.size(); }
    // The first slot a hash is looked for at, read ahead of its look-up.
    void prefetch(std::uint64_t hash) const {
        if (!slots_.empty()) __builtin_prefetch(&slots_[static_cast<std::size_t>(hash) & mask()]);
    }
    // The item the first slot a hash is looked for at names when its hash half agrees (likely the
    // item a look-up will find), else kNone; read to ask for that item ahead of its look-up.
    std::uint32_t firstCandidate(std::uint64_t hash) const {
        if (slots_.empty()) return kNone;
        const std::uint64_t slot = slots_[static_cast<std::size_t>(hash) & mask()];
        if (slot == 0 || (slot & ~kIndexBits) != (hash & ~kIndexBits)) return kNone;
        return static_cast<std::uint32_t>((slot & kIndexBits) - 1);
    }
    // The index of the item of this hash for which isKey(index) is true; kNone for none.
    template <class IsKey>
    std::uint32_t find(std::uint64_t hash, const IsKey& isKey) const {
        if (slots_.empty()) return kNone;
        for (std::size_t i = static_cast<std::size_t>(hash) & mask();; i = (i + 1) & mask()) {
            const std::uint64_t slot = slots_[i];
            if (slot == 0) return kNone;
            const auto index = static_cast<std::uint32_t>((slot & kIndexBits) - 1);
            if ((slot & ~kIndexBits) == (hash & ~kIndexBits) && isKey(index)) return index;
        }
    }
    // Adds an item whose key the table does not hold; the table must have room for it.
    void place(std::uint64_t hash, std::uint32_t index) {
        for (std::size_t i = static_cast<std::size_t>(hash) & mask();; i = (i + 1) & mask()) {
            if (slots_[i] == 0) {
                slots_[i] = (hash & ~kIndexBits) | (std::uint64_t{index} + 1);
                return;
            }
        }
    }

  private:
    static constexpr std::uint64_t kIndexBits = 0xFFFFFFFFULL;
    std::size_t mask() const { return slots_.size() - 1; }
    std::vector<std::uint64_t> slots_;
};

}  // namespace ddd
