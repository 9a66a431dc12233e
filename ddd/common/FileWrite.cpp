#include "ddd/common/FileWrite.h"

#include <atomic>
#include <chrono>
#include <cstdint>

#include "ddd/platform/FileReplace.h"

namespace ddd {
namespace {

std::atomic<std::uint32_t> gWriteCounter{0};

// A leftover file of that very name is only possible after a clock step back; a few fresh
// names get past it.
constexpr int kNameAttempts = 8;

bool writeWith(const std::filesystem::path& target, std::string_view bytes, std::error_code& ec,
               WriteFailure& failure, bool flush) {
    platform::ReplaceStep step = platform::ReplaceStep::none;
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        if (platform::writeAndReplace(nextTempPath(target), target, bytes, ec, &step, flush)) {
            failure = WriteFailure::none;
            return true;
        }
        if (ec != std::errc::file_exists) break;
    }
    failure = step == platform::ReplaceStep::write     ? WriteFailure::write
              : step == platform::ReplaceStep::replace ? WriteFailure::replace
                                                       : WriteFailure::create;
    return false;
}

}  // namespace

std::filesystem::path nextTempPath(const std::filesystem::path& target) {
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
    const std::uint32_t count = gWriteCounter.fetch_add(1);
    std::filesystem::path temp = target;
    temp += ".tmp-" + std::to_string(nanos) + "-" + std::to_string(count);
    return temp;
}

bool writeFileAtomic(const std::filesystem::path& target, std::string_view bytes,
                     std::error_code& ec) {
    WriteFailure failure = WriteFailure::none;
    return writeFileAtomic(target, bytes, ec, failure);
}

bool writeFileAtomic(const std::filesystem::path& target, std::string_view bytes,
                     std::error_code& ec, WriteFailure& failure) {
    return writeWith(target, bytes, ec, failure, true);
}

bool writeFileAtomic(const std::filesystem::path& target, std::string_view bytes,
                     std::error_code& ec, Durability durability) {
    WriteFailure failure = WriteFailure::none;
    return writeWith(target, bytes, ec, failure, durability == Durability::flushed);
}

}  // namespace ddd
