#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "ddd/finder/DriverIndex.h"

namespace ddd::finder {

// The UTC day number of an instant (floor division).
inline std::int64_t utcDayOf(std::int64_t utc) {
    return utc >= 0 ? utc / 86400 : -((-utc + 86399) / 86400);
}

// Card trips of several downloads of one card, one per (card number, plate, start): a closed
// trip beats an open one, a later end an earlier one, a record with the VIN one without it (a
// download of the first generation alone lacks it), and of two equal records the one from the
// file whose text sorts first stays.
class CardTripMerge {
  public:
    void add(Trip trip);
    // The kept trips ordered by card number, plate and start.
    std::vector<Trip> take();

  private:
    std::map<std::tuple<std::string, std::string, std::int64_t>, Trip> trips_;
};

// A card's vehicle record without an end (its withdrawal was not recorded) that a later record
// of the same card follows ends where the first later record begins: only the card's newest
// record may last until its download. The card trips of one card, in any order.
void endFollowedCardTrips(const std::vector<Trip*>& oneCard);
// The same for every card of `trips`, its card trips grouped by card number.
void endFollowedCardTrips(std::vector<Trip>& trips);

// What decides between two card trips of one card, plate and start.
struct CardTripEdge {
    std::int64_t end = 0;
    std::int64_t odometerBegin = 0;
    std::int64_t odometerEnd = 0;
    std::int32_t nation = 0;
    std::int32_t slot = 0;
    bool hasVin = false;
    std::string_view file;
};

// True when the new card trip replaces the kept one of the same key.
bool replacesCardTrip(const CardTripEdge& kept, const CardTripEdge& incoming);
bool replacesCardTrip(const Trip& kept, const Trip& incoming);

}  // namespace ddd::finder
