#include "ddd/finder/TripMerge.h"

#include <utility>

namespace ddd::finder {

namespace {

CardTripEdge edgeOf(const Trip& trip) {
    return CardTripEdge{trip.end, trip.odometerBegin, trip.odometerEnd, trip.nation, trip.slot, trip.file};
}

}  // namespace

bool replacesCardTrip(const Trip& kept, const Trip& incoming) {
    return replacesCardTrip(edgeOf(kept), edgeOf(incoming));
}

bool replacesCardTrip(const CardTripEdge& kept, const CardTripEdge& incoming) {
    if ((kept.end == 0) != (incoming.end == 0)) return incoming.end != 0;
    if (kept.end != incoming.end) return incoming.end > kept.end;
    return kept.odometerBegin == incoming.odometerBegin &&
           kept.odometerEnd == incoming.odometerEnd && kept.nation == incoming.nation &&
           kept.slot == incoming.slot && incoming.file < kept.file;
}

void CardTripMerge::add(Trip trip) {
    auto key = std::make_tuple(trip.cardNumber, trip.plate, trip.start);
    const auto [at, inserted] = trips_.try_emplace(std::move(key), trip);
    if (!inserted && replacesCardTrip(at->second, trip)) at->second = std::move(trip);
}

std::vector<Trip> CardTripMerge::take() {
    std::vector<Trip> out;
    out.reserve(trips_.size());
    for (auto& entry : trips_) out.push_back(std::move(entry.second));
    trips_.clear();
    return out;
}

}  // namespace ddd::finder
