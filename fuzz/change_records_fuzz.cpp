// Raw folder-change records as the kernel would write them, through the record decoding and the
// watch's bookkeeping: nothing may crash, every event names a path below a known folder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "ddd/finder/FolderWatch.h"
#include "ddd/platform/FolderChanges.h"
#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzTargets.h"

namespace change_records_fuzz {

int run(const std::uint8_t* data, std::size_t size) {
    const auto records = ddd::platform::decodeChangeRecords(std::span(data, size));
    for (const auto& record : records) fuzzCheck(record.name.find('\0') == std::string::npos);
    ddd::finder::detail::WatchMap map(nullptr);
    map.remember(1, "/r", true);
    map.remember(2, "/r/a", false);
    map.remember(3, "/r/a/b", false);
    map.remember(4, "/s", true);
    std::vector<ddd::finder::WatchEvent> events;
    std::vector<std::string> problems;
    map.decode(records, events, problems);
    for (const auto& event : events) fuzzCheck(event.path.rfind("/r/", 0) == 0 || event.path.rfind("/s/", 0) == 0);
    return 0;
}

}  // namespace change_records_fuzz
