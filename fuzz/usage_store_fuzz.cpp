// stats.json as the reader may find it: reading never crashes, and what it accepts is written
// back as the one text that reads the same again.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "ddd/app/usage/Store.h"
#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzTargets.h"

namespace usage_store_fuzz {

int run(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::string id;
    ddd::app::usage::Days days;
    if (!ddd::app::usage::parseStore(input, id, days)) return 0;
    fuzzCheck(ddd::app::usage::isInstallId(id));
    const std::string written = ddd::app::usage::storeJson(id, days);
    std::string idAgain;
    ddd::app::usage::Days daysAgain;
    fuzzCheck(ddd::app::usage::parseStore(written, idAgain, daysAgain));
    fuzzCheck(idAgain == id && daysAgain == days);
    fuzzCheck(ddd::app::usage::storeJson(idAgain, daysAgain) == written);
    return 0;
}

}  // namespace usage_store_fuzz
