// Addresses as the environment or a manifest may give them: the splitter never crashes, what it
// accepts stays within its limits and splits again to the same parts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "ddd/app/http/Address.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto address = ddd::app::http::splitAddress(input);
    if (!address) return 0;
    check(!address->host.empty() && address->host.size() <= 4 * ddd::app::http::kMaxHostUnits);
    check(address->port != 0 && !address->path.empty() && address->path.front() == '/');
    const auto again = ddd::app::http::splitAddress(ddd::app::http::addressText(*address));
    check(again && *again == *address);
    return 0;
}
