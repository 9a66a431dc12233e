// Outside bytes as a card download file read by the quick identity reader, which streams the
// file from disk. Nothing may crash, hang or read out of bounds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "ddd/tacho/CardIdentity.h"
#include "fuzz/ScratchFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const ScratchFile scratch("driver_identity_fuzz");
    const auto& path = scratch.holding(data, size);
    std::int64_t latest = 0;
    const auto result = ddd::readDriverIdentity(path, &latest);
    if (const auto* error = std::get_if<ddd::ParseError>(&result)) {
        if (error->offset > size || error->message.empty()) std::abort();
    }
    (void)ddd::readDriverIdentity(path);
    return 0;
}
