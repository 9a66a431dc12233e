/*
 * Settles which of several records of the same card trip is kept, and gives open card trips an end
 * where a later trip of the card follows. The merge and the whole-trip comparison both decide
 * through the edge comparison, so the rule stands in one place. Ending open trips is a separate
 * pass that changes the trips in place; the merge does not run it.
 */
#include "ddd/finder/TripMerge.h"

#include <algorithm>
#include <string_view>
#include <utility>

namespace ddd::finder {

namespace {

CardTripEdge edgeOf(const Trip& trip) {
    // The edge's file is a view of the trip's text, so an edge must not outlive its trip.
    return CardTripEdge{trip.end, trip.odometerBegin, trip.odometerEnd, trip.nation, trip.slot, !trip.vin.empty(),
                        trip.file};
}

}  // namespace

void endFollowedCardTrips(const std::vector<Trip*>& oneCard) {
    const bool anyOpen = std::any_of(oneCard.begin(), oneCard.end(), [](const Trip* t) { return t->end == 0; });
    if (!anyOpen) return;
    std::vector<std::int64_t> starts;
    starts.reserve(oneCard.size());
    for (const Trip* trip : oneCard) starts.push_back(trip->start);
    std::sort(starts.begin(), starts.end());
    for (Trip* trip : oneCard) {
        if (trip->end != 0) continue;
        // Strictly later, so trips with equal starts do not end each other: with starts 100, 100
        // and 200, open trips at 100 end at 200, and one at 200 stays open.
        const auto later = std::upper_bound(starts.begin(), starts.end(), trip->start);
        if (later != starts.end()) trip->end = *later;
    }
}

void endFollowedCardTrips(std::vector<Trip>& trips) {
    std::vector<Trip*> cards;
    bool anyOpen = false;
    for (Trip& trip : trips) {
        if (trip.source != 'C') continue;
        cards.push_back(&trip);
        anyOpen = anyOpen || trip.end == 0;
    }
    if (!anyOpen) return;
    // Sorts pointers only, which brings each card's trips together while the caller's order stays
    // as it was.
    std::stable_sort(cards.begin(), cards.end(), [](const Trip* a, const Trip* b) {
        return std::string_view(a->cardNumber) < std::string_view(b->cardNumber);
    });
    std::vector<Trip*> oneCard;
    for (std::size_t i = 0; i < cards.size();) {
        std::size_t next = i + 1;
        while (next < cards.size() && cards[next]->cardNumber == cards[i]->cardNumber) ++next;
        oneCard.assign(cards.begin() + static_cast<std::ptrdiff_t>(i), cards.begin() + static_cast<std::ptrdiff_t>(next));
        endFollowedCardTrips(oneCard);
        i = next;
    }
}

bool replacesCardTrip(const Trip& kept, const Trip& incoming) {
    return replacesCardTrip(edgeOf(kept), edgeOf(incoming));
}

bool replacesCardTrip(const CardTripEdge& kept, const CardTripEdge& incoming) {
    if ((kept.end == 0) != (incoming.end == 0)) return incoming.end != 0;
    if (kept.end != incoming.end) return incoming.end > kept.end;
    if (kept.hasVin != incoming.hasVin) return incoming.hasVin;
    // Records that differ in odometer, nation or slot leave the kept one, so there the first added
    // wins.
    return kept.odometerBegin == incoming.odometerBegin &&
           kept.odometerEnd == incoming.odometerEnd && kept.nation == incoming.nation &&
           kept.slot == incoming.slot && incoming.file < kept.file;
}

void CardTripMerge::add(Trip trip) {
    auto key = std::make_tuple(trip.cardNumber, trip.plate, trip.start);
    // Takes a copy, because the comparison below still needs the incoming trip when the key
    // exists.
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
