// Addresses as the environment or a manifest may give them: the splitter never crashes, what it
// accepts stays within its limits and splits again to the same parts.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ddd/app/http/Address.h"
#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzTargets.h"

namespace http_address_fuzz {

int run(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto address = ddd::app::http::splitAddress(input);
    if (!address) return 0;
    fuzzCheck(!address->host.empty() && address->host.size() <= 4 * ddd::app::http::kMaxHostUnits);
    fuzzCheck(address->port != 0 && !address->path.empty() && address->path.front() == '/');
    const auto again = ddd::app::http::splitAddress(ddd::app::http::addressText(*address));
    fuzzCheck(again && *again == *address);
    return 0;
}

}  // namespace http_address_fuzz
