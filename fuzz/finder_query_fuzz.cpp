// Outside query texts of the finder page through the query reader and every reply of a small
// index: nothing may crash, the reply is one JSON object, the report a complete document.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "ddd/finder/DriverIndex.h"
#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzTargets.h"

namespace finder_query_fuzz {

ddd::finder::DriverIndex makeIndex() {
    ddd::finder::DriverIndex index;
    ddd::finder::Trip trip;
    trip.surname = "Muster";
    trip.firstNames = "Max";
    trip.cardNumber = "DF0000012345";
    trip.plate = "B-AB 123";
    trip.vin = "WDB1234567890ABCD";
    trip.start = 1718000000;
    trip.end = 1718003600;
    index.trips = {trip};
    trip.source = 'C';
    trip.end = 0;
    index.trips.push_back(trip);
    index.vehicleFiles = {{"", "WDB1234567890ABCD", "B-AB 123"}};
    return index;
}

int run(const std::uint8_t* data, std::size_t size) {
    static const ddd::finder::DriverIndex index = makeIndex();
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const ddd::finder::FinderQuery query = ddd::finder::FinderQuery::parse(text, ddd::tz::Zone{1, true});
    fuzzCheck(query.limit == 500);
    const std::string reply = index.queryReply(query);
    fuzzCheck(reply.front() == '{' && reply.back() == '}');
    const std::string report = index.identificationReport(query, {query.plate, query.name});
    fuzzCheck(report.rfind("<!doctype html>", 0) == 0);
    fuzzCheck(report.size() >= 14 && report.compare(report.size() - 14, 14, "</body></html>") == 0);
    index.minuteSpeeds(query);
    return 0;
}

}  // namespace finder_query_fuzz
