#pragma once

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "ddd/tacho/CardDownload.h"

namespace ddd {

using CardParseResult = std::variant<DriverCardFile, ParseError>;

// Parses a card download on first use and hands every later caller the same result, success
// or error. Holds references to the caller's cache and bytes, which must outlive it; the bytes
// must stay unchanged while the cache is used. Not synchronised: one thread at a time.
class CardParseOnce {
  public:
    CardParseOnce(std::optional<CardParseResult>& cache, const std::vector<std::uint8_t>& bytes)
        : cache_(cache), bytes_(bytes) {}

    const CardParseResult& operator()() const {
        if (!cache_) cache_.emplace(parseCardDownload(bytes_));
        return *cache_;
    }

  private:
    std::optional<CardParseResult>& cache_;
    const std::vector<std::uint8_t>& bytes_;
};

}  // namespace ddd
