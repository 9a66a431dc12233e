/*
 * Fills a spec with a few fixed values and has the card or vehicle-unit writer turn it into bytes;
 * storing bytes on disk is a separate step.
 */
#include "tests/support/OpenDownloads.h"

#include <algorithm>
#include <fstream>

#include "tests/support/CardWriter.h"
#include "tests/support/VuWriter.h"

namespace ddd::testing {

void writeFileBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::uint8_t> cardDownloadOf(const std::string& cardNumber, int variant) {
    DriverCardSpec spec;
    spec.identification.cardNumber = cardNumber;
    // Shifts the spec's default time by whole days in seconds: variant 2 adds 172800, variant 0
    // keeps it.
    spec.lastDownload += variant * 86400;
    return driverCardDownload(spec);
}

std::vector<std::uint8_t> vehicleDownloadOf(const std::vector<std::uint32_t>& dayStarts) {
    const std::vector<std::uint32_t> days = dayStarts.empty() ? std::vector<std::uint32_t>{1704067200} : dayStarts;
    VuSpec spec;
    spec.vin = "WDB96340310123456";
    spec.plate = "B XY 123";
    spec.nation = 0x0D;
    // First and last entry are taken as they stand, so the days must come in ascending order; the
    // default day alone gives 1704067200 to 1704153600.
    spec.downloadableBegin = days.front();
    spec.downloadableEnd = days.back() + 86400;
    spec.currentTime = days.back() + 86400;
    for (std::uint32_t date : days) {
        VuDaySpec day;
        day.date = date;
        day.odometerMidnight = 1000;
        day.activityWords = {0x0000, 0x1800 | 60, 0x0000 | 600};
        spec.days.push_back(day);
    }
    return writeVuGen1(spec);
}

}  // namespace ddd::testing
