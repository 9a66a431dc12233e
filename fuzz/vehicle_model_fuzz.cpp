// Several vehicle-unit downloads of one vehicle through the parser, the model builder, the month
// views and the view JSON. Every download counts as usable here, also one the parser read only
// in part, so the builder meets every shape of data. Nothing may crash; the model's orders and
// cross-references must hold and every view must be valid UTF-8.
//
// Input: one byte n (1 + n % 3 downloads), then each download but the last as a 3-byte
// big-endian length and its bytes; the last download takes the rest. The seeds are written by
// the vehicle-unit test writer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "ddd/common/Text.h"
#include "ddd/tacho/VehicleUnitFile.h"
#include "ddd/tacho/VuParse.h"
#include "ddd/vehicle/VehicleBuild.h"
#include "ddd/vehicle/VehicleJson.h"
#include "ddd/vehicle/VehicleMonth.h"
#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzTargets.h"

namespace vehicle_model_fuzz {

std::vector<std::span<const std::uint8_t>> split(std::span<const std::uint8_t> input) {
    std::vector<std::span<const std::uint8_t>> parts;
    if (input.empty()) return parts;
    const std::size_t count = 1 + input[0] % 3;
    input = input.subspan(1);
    for (std::size_t i = 0; i + 1 < count && input.size() >= 3; ++i) {
        const std::size_t length = (std::size_t{input[0]} << 16) | (input[1] << 8) | input[2];
        input = input.subspan(3);
        const std::size_t take = length < input.size() ? length : input.size();
        parts.push_back(input.first(take));
        input = input.subspan(take);
    }
    parts.push_back(input);
    return parts;
}

// A month view keeps rows by month, so it may end with a gap row.
void checkModel(const ddd::vehicle::VehicleModel& m, bool whole) {
    std::uint32_t dayRows = 0;
    std::uint64_t missing = 0;
    for (std::size_t i = 0; i < m.odometerDays.size(); ++i) {
        const auto& row = m.odometerDays[i];
        if (i > 0) fuzzCheck(m.odometerDays[i - 1].day < row.day);
        if (row.gap) {
            missing += row.days;
            if (whole) fuzzCheck(i + 1 < m.odometerDays.size() && !m.odometerDays[i + 1].gap);
        } else {
            ++dayRows;
        }
    }
    fuzzCheck(dayRows == m.daysDownloaded && missing == m.daysMissing);
    for (std::size_t i = 0; i < m.noCardDrives.size(); ++i) {
        const auto& d = m.noCardDrives[i];
        if (i > 0) fuzzCheck(m.noCardDrives[i - 1].from <= d.from);
        fuzzCheck(d.gapIndex >= -1 &&
                  d.gapIndex < static_cast<std::int32_t>(m.cardlessGaps.size()));
    }
    for (std::size_t i = 1; i < m.log.size(); ++i) fuzzCheck(m.log[i - 1].begin <= m.log[i].begin);
    for (std::size_t i = 1; i < m.cardSessions.size(); ++i)
        fuzzCheck(m.cardSessions[i - 1].insertedAt <= m.cardSessions[i].insertedAt);
}

void checkJson(const std::string& json) {
    fuzzCheck(ddd::validUtf8(json) == json);
    fuzzCheck(json.size() >= 2 && json.front() == '{' && json.back() == '}');
}

int run(const std::uint8_t* data, std::size_t size) {
    std::vector<ddd::VehicleUnitFile> files;
    for (const auto part : split({data, size})) {
        ddd::VuDownload download = ddd::parseVuDownload(part);
        download.framed = true;
        files.emplace_back(part, std::move(download));
    }
    const ddd::vehicle::VehicleModel model = ddd::vehicle::buildVehicleModel(files);
    fuzzCheck(model.ok == !files.empty());
    checkModel(model, true);
    checkJson(ddd::vehicle::vehicleViewJson(model, ""));
    const std::vector<std::string> months = ddd::vehicle::monthKeys(model);
    for (std::size_t i = 0; i < months.size() && i < 3; ++i) {
        checkModel(ddd::vehicle::monthOf(model, months[i]), false);
        checkJson(ddd::vehicle::vehicleViewJson(model, months[i]));
    }
    return 0;
}

}  // namespace vehicle_model_fuzz
