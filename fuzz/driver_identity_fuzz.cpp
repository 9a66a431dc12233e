// Outside bytes as a card download file read by the quick identity reader, which streams the
// file from disk, and by the same reader over the bytes in memory: nothing may crash, hang or
// read out of bounds, and both must give the same answer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "ddd/tacho/CardIdentity.h"
#include "fuzz/FuzzTargets.h"
#include "fuzz/ScratchFile.h"

namespace driver_identity_fuzz {

bool sameAnswer(const std::variant<ddd::DriverIdentity, ddd::ParseError>& a,
                const std::variant<ddd::DriverIdentity, ddd::ParseError>& b) {
    if (a.index() != b.index()) return false;
    if (const auto* e = std::get_if<ddd::ParseError>(&a)) {
        const auto& f = std::get<ddd::ParseError>(b);
        return e->offset == f.offset && e->message == f.message;
    }
    const auto& x = std::get<ddd::DriverIdentity>(a);
    const auto& y = std::get<ddd::DriverIdentity>(b);
    return x.cardNumber == y.cardNumber && x.surname.text == y.surname.text && x.firstNames.text == y.firstNames.text;
}

int run(const std::uint8_t* data, std::size_t size) {
    static const ScratchFile scratch("driver_identity_fuzz");
    const auto& path = scratch.holding(data, size);
    std::int64_t latest = 0;
    const auto result = ddd::readDriverIdentity(path, &latest);
    if (const auto* error = std::get_if<ddd::ParseError>(&result)) {
        if (error->offset > size || error->message.empty()) std::abort();
    }
    std::int64_t latestOfBytes = 0;
    const auto ofBytes = ddd::readDriverIdentity(std::span<const std::uint8_t>(data, size), &latestOfBytes);
    if (!sameAnswer(result, ofBytes) || latest != latestOfBytes) std::abort();
    (void)ddd::readDriverIdentity(path);
    return 0;
}

}  // namespace driver_identity_fuzz
