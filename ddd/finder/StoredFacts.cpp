#include "ddd/finder/StoredFacts.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <limits>
#include <memory>
#include <thread>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "ddd/common/Parallel.h"
#include "ddd/finder/TripMerge.h"
#include "ddd/platform/LargePages.h"
#include "ddd/walk/PathText.h"

namespace ddd::finder {

namespace {

// The folder text as the seed compares it: trailing separators cut ("/" stays).
std::string folderText(const std::string& text) { return walk::trimmedPath(std::filesystem::path(text)).native(); }

bool isUnderFolder(std::string_view key, const std::string& folder) {
    return key.size() > folder.size() && walk::keyIsSameOrInside(folder, key);
}

bool isDirectlyUnder(std::string_view key, const std::string& folder) {
    if (!isUnderFolder(key, folder)) return false;
    std::size_t pos = folder.size();
    while (pos < key.size() && key[pos] == '/') ++pos;
    return pos < key.size() && key.find('/', pos) == std::string_view::npos;
}

// Makes a large array's fresh memory ready before it is filled: large pages asked for, and the
// pages zeroed by the system on several threads at once, in pieces of whole large pages. Zeroing
// fresh pages was most of a large seed's time on one thread.
void prepareFreshArray(const void* data, std::size_t bytes) {
    platform::preferLargePages(data, bytes);
    constexpr std::uintptr_t kPiece = std::uintptr_t{8} << 20;
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t end = start + bytes;
    const std::uintptr_t firstCut = (start + kPiece) & ~(kPiece - 1);
    if (data == nullptr || firstCut >= end) return;
    const std::uint64_t pieces = 1 + (end - firstCut + kPiece - 1) / kPiece;
    parallelFor(pieces, [&](std::uint64_t i) {
        const std::uintptr_t from = i == 0 ? start : firstCut + (i - 1) * kPiece;
        const std::uintptr_t to = std::min(end, firstCut + i * kPiece);
        platform::populatePages(reinterpret_cast<const void*>(from), to - from);
    });
}

// Makes room for one more item at the end. A batch filled without room (a scan's, which cannot
// know its records before it reads them) doubles its large arrays as they fill; each doubling is
// fresh memory written at once by the items moved into it, and a fault per 4 KiB page of it was
// most of the building thread's time. The grown array asks for large pages before they move.
template <class Item>
void roomForOne(std::vector<Item>& items) {
    if (items.size() < items.capacity()) return;
    std::vector<Item> grown;
    grown.reserve(std::max<std::size_t>(64, items.capacity() * 2));
    platform::preferLargePages(grown.data(), grown.capacity() * sizeof(Item));
    std::move(items.begin(), items.end(), std::back_inserter(grown));
    items.swap(grown);
}

}  // namespace

// The fresh memory of large arrays made ready on other threads while their builder fills them
// front to back: the helpers take pieces of whole large pages from the arrays' ends towards their
// fronts, and a page the builder reaches first is zeroed by its own write. A builder thus never
// waits for helpers that a busy machine does not run, and on an idle one the zeroing is done
// beside the filling instead of before it. Stops at the next piece, and joins, when finished.
class detail::FreshPages {
  public:
    FreshPages() = default;
    FreshPages(const FreshPages&) = delete;
    FreshPages& operator=(const FreshPages&) = delete;
    ~FreshPages() { finish(); }

    // An array to make ready; all are given before start.
    void add(const void* data, std::size_t bytes) {
        platform::preferLargePages(data, bytes);
        constexpr std::uintptr_t kPiece = std::uintptr_t{8} << 20;
        const auto begin = reinterpret_cast<std::uintptr_t>(data);
        const std::uintptr_t end = begin + bytes;
        if (data == nullptr || bytes < kPiece) return;
        // From the back: each piece with its distance from the array's end, as a share of it.
        for (std::uintptr_t to = end; to > begin;) {
            const std::uintptr_t from = to - begin > kPiece ? (to - kPiece) & ~(kPiece - 1) : begin;
            pieces_.push_back(Piece{from, to, static_cast<double>(end - to) / static_cast<double>(bytes)});
            to = from;
        }
    }
    void start() {
        // The ends of all arrays first.
        std::stable_sort(pieces_.begin(), pieces_.end(),
                         [](const Piece& a, const Piece& b) { return a.fromEnd < b.fromEnd; });
        if (pieces_.empty()) return;
        helper_ = std::thread([this] {
            parallelFor(pieces_.size(), [this](std::uint64_t i) {
                if (stop_.load(std::memory_order_relaxed)) return;
                const Piece& piece = pieces_[i];
                platform::populatePages(reinterpret_cast<const void*>(piece.from), piece.to - piece.from);
            });
        });
    }
    void finish() {
        stop_.store(true, std::memory_order_relaxed);
        if (helper_.joinable()) helper_.join();
    }

  private:
    struct Piece {
        std::uintptr_t from;
        std::uintptr_t to;
        double fromEnd;
    };
    std::vector<Piece> pieces_;
    std::atomic<bool> stop_{false};
    std::thread helper_;
};

namespace {

// What decides between two copies of a card's vehicle use (the card's uses carry no slot).
CardTripEdge useEdge(const FactsBatch::UseFigures& figures, bool hasVin, std::string_view file) {
    return CardTripEdge{figures.lastUse, figures.odometerBegin, figures.odometerEnd,
                        static_cast<std::int32_t>(figures.nation), 0, hasVin, file};
}

}  // namespace

FactsBatch::FactsBatch() = default;
FactsBatch::FactsBatch(FactsBatch&&) noexcept = default;
FactsBatch& FactsBatch::operator=(FactsBatch&&) noexcept = default;
FactsBatch::~FactsBatch() = default;

void FactsBatch::reserve(std::size_t files, std::size_t insertions, std::size_t uses) {
    // Helpers of an earlier room stop before the arrays they work on may move.
    freshPages_.reset();
    files_.reserve(files);
    // The card trips join the vehicle units' trips at the install. The two large arrays are
    // written once, front to back, into fresh memory made ready beside the filling.
    trips_.reserve(insertions + uses);
    uses_.reserve(uses);
    freshPages_ = std::make_unique<detail::FreshPages>();
    // The card trips' part of the trips is written at the install, after the uses.
    freshPages_->add(trips_.data(), trips_.capacity() * sizeof(Trip));
    freshPages_->add(uses_.data(), uses_.capacity() * sizeof(VehicleUse));
    freshPages_->start();
}

std::uint64_t FactsBatch::useHash(const void* card, std::string_view plate, std::int64_t firstUse) {
    std::uint64_t hash = std::hash<std::string_view>{}(plate);
    for (const std::uint64_t field : {static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(card)),
                                      static_cast<std::uint64_t>(firstUse)}) {
        hash = (hash ^ field) * 0x9E3779B97F4A7C15ULL;
        hash ^= hash >> 32;
    }
    return hash;
}

std::int64_t FactsBatch::dayOfTime(std::int64_t time) {
    constexpr std::int64_t kDay = 86400;
    return time >= 0 ? time / kDay : -((-(time + 1)) / kDay) - 1;
}

const FactsBatch::UseDay* FactsBatch::useDay(std::int64_t day) const {
    const CardDays& card = cardDays_[fileCard_];
    if (!card.holds(day)) return nullptr;
    const std::int64_t at = dayIndex(card, day) / kPageDays - card.firstPage;
    if (at < 0 || at >= static_cast<std::int64_t>(card.pages.size()) || card.pages[static_cast<std::size_t>(at)] == 0)
        return nullptr;
    return &dayPages_[card.pages[static_cast<std::size_t>(at)] - 1 + static_cast<std::size_t>(dayIndex(card, day) % kPageDays)];
}

FactsBatch::UseDay* FactsBatch::useDayFor(std::int64_t day) {
    CardDays& card = cardDays_[fileCard_];
    if (!card.anchored) {
        card.anchored = true;
        card.anchor = day;
    }
    if (!card.holds(day)) return nullptr;
    // Pages counted from the first day the card holds, so that every index is positive.
    const std::int64_t page = dayIndex(card, day) / kPageDays;
    const auto size = static_cast<std::int64_t>(card.pages.size());
    if (card.pages.empty()) {
        card.firstPage = page;
        card.pages.resize(1, 0);
    } else if (page < card.firstPage) {
        card.pages.insert(card.pages.begin(), static_cast<std::size_t>(card.firstPage - page), 0);
        card.firstPage = page;
    } else if (page - card.firstPage >= size) {
        card.pages.resize(static_cast<std::size_t>(page - card.firstPage + 1), 0);
    }
    std::uint32_t& start = card.pages[static_cast<std::size_t>(page - card.firstPage)];
    if (start == 0) {
        start = static_cast<std::uint32_t>(dayPages_.size()) + 1;
        dayPages_.resize(dayPages_.size() + kPageDays);
    }
    return &dayPages_[start - 1 + static_cast<std::size_t>(dayIndex(card, day) % kPageDays)];
}

void FactsBatch::startCardDays(const void* card) {
    const auto [at, added] = cardDaysOf_.try_emplace(card, static_cast<std::uint32_t>(cardDays_.size()));
    if (added) cardDays_.emplace_back();
    fileCard_ = at->second;
}

std::uint32_t FactsBatch::keptUse(std::string_view registration, std::int64_t firstUse) const {
    const void* card = files_.back().cardNumber.identity();
    const auto isKey = [&](std::uint32_t index) {
        const VehicleUse& use = uses_[index];
        return use.card == card && use.figures.firstUse == firstUse && use.registration.str() == registration;
    };
    const std::int64_t day = dayOfTime(firstUse);
    if (cardDays_[fileCard_].holds(day)) {
        const UseDay* kept = useDay(day);
        if (kept == nullptr) return kNoUse;
        for (const std::uint32_t index : kept->use) {
            if (index == kNoUse) return kNoUse;
            if (isKey(index)) return index;
        }
        // A day with two: its further uses are in the table.
    }
    return useSlots_.find(useHash(card, registration, firstUse), isKey);
}

void FactsBatch::prefetchKeptUses(std::int64_t firstUse) const {
    if (const UseDay* kept = useDay(dayOfTime(firstUse)))
        for (const std::uint32_t index : kept->use)
            if (index != kNoUse) __builtin_prefetch(&uses_[index]);
}

void FactsBatch::prefetchKeptPlates(std::int64_t firstUse) const {
    if (const UseDay* kept = useDay(dayOfTime(firstUse)))
        for (const std::uint32_t index : kept->use)
            if (index != kNoUse) __builtin_prefetch(uses_[index].registration.identity());
}

bool FactsBatch::replacesKept(const VehicleUse& kept, bool hasVin, const UseFigures& figures) const {
    return replacesCardTrip(useEdge(kept.figures, !kept.vin.empty(), files_[kept.file].path.str()),
                            useEdge(figures, hasVin, files_.back().path.str()));
}

void FactsBatch::keepNewUse(VehicleUse use) {
    const auto at = static_cast<std::uint32_t>(uses_.size());
    bool placed = false;
    if (UseDay* day = useDayFor(dayOfTime(use.figures.firstUse))) {
        for (std::uint32_t& index : day->use) {
            if (index != kNoUse) continue;
            index = at;
            placed = true;
            break;
        }
    }
    if (!placed) {
        const auto hashOf = [](const VehicleUse& kept) {
            return useHash(kept.card, kept.registration.str(), kept.figures.firstUse);
        };
        // Rebuilt at twice the size whenever it would be more than half full.
        if (useSlots_.tooFullFor(slotUses_.size() + 1)) {
            useSlots_.reset(slotUses_.size() + 1);
            for (const std::uint32_t k : slotUses_) useSlots_.place(hashOf(uses_[k]), k);
        }
        useSlots_.place(hashOf(use), at);
        slotUses_.push_back(at);
    }
    roomForOne(uses_);
    uses_.push_back(std::move(use));
}

void FactsBatch::addInsertion(Insertion record) {
    const File& file = files_.back();
    roomForOne(trips_);
    Trip& trip = trips_.emplace_back();
    trip.surname = std::move(record.surname);
    trip.firstNames = std::move(record.firstNames);
    trip.cardNumber = std::move(record.cardNumber);
    trip.vin = file.vin.builderCopy();
    trip.plate = file.plate.builderCopy();
    trip.slot = record.slot <= 0x7FFF ? static_cast<std::int16_t>(record.slot) : std::int16_t{-1};
    trip.start = record.insertion;
    trip.end = record.withdrawal;
    trip.odometerBegin = tripOdometer(record.odometerAtInsertion);
    trip.odometerEnd = tripOdometer(record.odometerAtWithdrawal);
    trip.source = 'V';
    trip.file = file.path.builderCopy();
}

void FactsBatch::add(std::string_view path, const StoredFacts& facts) {
    addFile(path, facts, [this](const std::string& stored) { return text(stored); });
    const std::vector<StoredVehicleUse>& uses = facts.vehicleUses;
    // Each use's look-up reads the kept uses its card's day names and their plates, each a cache
    // miss: they are asked for in two steps, kAhead uses ahead.
    constexpr std::size_t kAhead = 8;
    const std::size_t count = uses.size();
    for (std::size_t k = 0; k < count + kAhead; ++k) {
        if (k < count) prefetchKeptUses(uses[k].firstUse);
        if (k >= kAhead / 2 && k - kAhead / 2 < count) prefetchKeptPlates(uses[k - kAhead / 2].firstUse);
        if (k < kAhead) continue;
        const StoredVehicleUse& use = uses[k - kAhead];
        addUse(use.registration, !use.vin.empty(),
               UseFigures{use.nation, use.firstUse, use.lastUse, use.odometerBegin, use.odometerEnd},
               [&] { return std::pair(text(use.registration), text(use.vin)); });
    }
    for (const StoredInsertion& record : facts.cardInsertions) {
        addInsertion(Insertion{text(record.surname), text(record.firstNames), text(record.cardNumber), record.slot,
                               record.insertion, record.withdrawal,
                               static_cast<std::int64_t>(record.odometerAtInsertion),
                               static_cast<std::int64_t>(record.odometerAtWithdrawal)});
    }
}

namespace {

// A card insertion of a vehicle unit: card number, VIN, insertion and withdrawal. The texts of
// one batch compare by identity.
struct InsertionKey {
    explicit InsertionKey(const Trip& trip)
        : card(trip.cardNumber.identity()), vin(trip.vin.identity()), in(trip.start), out(trip.end) {}
    const void* card;
    const void* vin;
    std::int64_t in;
    std::int64_t out;
    bool operator==(const InsertionKey&) const = default;
};

// A hash of the key in which every bit depends on every field.
std::uint64_t insertionHash(const InsertionKey& key) {
    std::uint64_t hash = 0;
    for (const std::uint64_t field : {static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(key.card)),
                                      static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(key.vin)),
                                      static_cast<std::uint64_t>(key.in), static_cast<std::uint64_t>(key.out)}) {
        hash = (hash ^ field) * 0x9E3779B97F4A7C15ULL;
        hash ^= hash >> 32;
    }
    return hash;
}

// The first vehicle-unit trip of each insertion key, in one table of slots sized once (its fresh
// memory made ready on several threads): a large seed thus needs no node per trip.
class FirstInsertions {
  public:
    FirstInsertions(const std::vector<Trip>& trips) : trips_(trips) { slots_.reset(trips.size(), prepareFreshArray); }

    // Asks for the slot a later trip's key starts at ahead of its look-up: the table is far
    // larger than the caches, and its slots are met in no order.
    void prefetch(const Trip& trip) const { slots_.prefetch(insertionHash(InsertionKey(trip))); }

    // True when no kept trip has the trip's key; the trip is then kept at index `at`.
    bool keep(const Trip& trip, std::uint32_t at) {
        const InsertionKey key(trip);
        const std::uint64_t hash = insertionHash(key);
        if (slots_.find(hash, [&](std::uint32_t index) { return InsertionKey(trips_[index]) == key; }) !=
            IndexSlots::kNone)
            return false;
        slots_.place(hash, at);
        return true;
    }

  private:
    const std::vector<Trip>& trips_;
    IndexSlots slots_;
};

// The rank of each text of the list in the order of the texts themselves, by identity: sorting
// by rank sorts by text without comparing texts again.
std::unordered_map<const void*, std::uint32_t> textRanks(std::vector<SharedText> texts) {
    std::sort(texts.begin(), texts.end(), [](const SharedText& a, const SharedText& b) {
        return a.identity() != b.identity() && a.str() < b.str();
    });
    std::unordered_map<const void*, std::uint32_t> ranks;
    ranks.reserve(texts.size());
    for (const SharedText& text : texts) ranks.try_emplace(text.identity(), static_cast<std::uint32_t>(ranks.size()));
    return ranks;
}

// The text ranks of one field over many records; neighbouring records mostly repeat a text, so
// the last answer is kept.
class RankOf {
  public:
    explicit RankOf(std::vector<SharedText> texts) : ranks_(textRanks(std::move(texts))) {}
    std::size_t size() const { return ranks_.size(); }
    std::uint32_t operator()(const SharedText& text) {
        if (!known_ || text.identity() != last_) {
            known_ = true;
            last_ = text.identity();
            rank_ = ranks_.at(last_);
        }
        return rank_;
    }

  private:
    std::unordered_map<const void*, std::uint32_t> ranks_;
    bool known_ = false;
    const void* last_ = nullptr;
    std::uint32_t rank_ = 0;
};

// A vehicle use in the order of one card's uses: plate by text rank, then first use (one use
// of each).
struct PlatePlace {
    std::uint32_t plate;
    std::uint32_t use;
    std::int64_t start;
    friend bool operator<(const PlatePlace& a, const PlatePlace& b) {
        return std::tie(a.plate, a.start) < std::tie(b.plate, b.start);
    }
};

}  // namespace

void FactsBatch::appendCardTrips(std::vector<Trip>& trips) {
    std::vector<SharedText> cards;
    std::vector<SharedText> plates;
    {
        std::unordered_set<const void*> seenCard;
        std::unordered_set<const void*> seenPlate;
        const VehicleUse* last = nullptr;
        for (const VehicleUse& use : uses_) {
            // The uses of one file lie together and share its card.
            const SharedText& card = files_[use.file].cardNumber;
            if ((last == nullptr || last->file != use.file) && seenCard.insert(card.identity()).second) {
                cards.push_back(card);
            }
            last = &use;
            if (seenPlate.insert(use.registration.identity()).second) plates.push_back(use.registration);
        }
    }
    RankOf cardRank(std::move(cards));
    RankOf plateRank(std::move(plates));
    // The uses laid out by card (counted first), so that only each card's own uses are sorted:
    // a few hundred at a time instead of all of them at once.
    std::vector<std::size_t> cardStart(cardRank.size() + 1, 0);
    for (const VehicleUse& use : uses_) ++cardStart[cardRank(files_[use.file].cardNumber) + 1];
    for (std::size_t c = 1; c < cardStart.size(); ++c) cardStart[c] += cardStart[c - 1];
    std::vector<std::size_t> next(cardStart.begin(), cardStart.end() - 1);
    const auto order = std::make_unique_for_overwrite<PlatePlace[]>(uses_.size());
    prepareFreshArray(order.get(), uses_.size() * sizeof(PlatePlace));
    for (std::size_t i = 0; i < uses_.size(); ++i) {
        const VehicleUse& use = uses_[i];
        order[next[cardRank(files_[use.file].cardNumber)]++] =
            PlatePlace{plateRank(use.registration), static_cast<std::uint32_t>(i), use.figures.firstUse};
    }
    for (std::size_t c = 0; c + 1 < cardStart.size(); ++c) {
        std::sort(order.get() + cardStart[c], order.get() + cardStart[c + 1]);
    }
    trips.reserve(trips.size() + uses_.size());  // a batch built without room grows once here
    std::vector<Trip*> cardTrips;
    std::size_t cardFirstTrip = trips.size();
    std::size_t tripsCard = 0;
    // Each card's trips are made together; its open records end where its next one begins.
    const auto endCard = [&] {
        cardTrips.clear();
        for (std::size_t t = cardFirstTrip; t < trips.size(); ++t) cardTrips.push_back(&trips[t]);
        endFollowedCardTrips(cardTrips);
        cardFirstTrip = trips.size();
    };
    for (std::size_t c = 0, k = 0; k < uses_.size(); ++k) {
        while (cardStart[c + 1] <= k) ++c;
        if (c != tripsCard) {
            endCard();
            tripsCard = c;
        }
        VehicleUse& use = uses_[order[k].use];
        const File& file = files_[use.file];
        Trip& trip = trips.emplace_back();
        trip.surname = file.surname.builderCopy();
        trip.firstNames = file.firstNames.builderCopy();
        trip.cardNumber = file.cardNumber.builderCopy();
        trip.plate = std::move(use.registration);
        trip.vin = std::move(use.vin);
        trip.nation = static_cast<std::int32_t>(use.figures.nation);
        trip.start = use.figures.firstUse;
        trip.end = use.figures.lastUse;
        trip.odometerBegin = tripOdometer(use.figures.odometerBegin);
        trip.odometerEnd = tripOdometer(use.figures.odometerEnd);
        trip.source = 'C';
        trip.file = file.path.builderCopy();
    }
    endCard();
}

void installFacts(DriverIndex& index, FactsBatch&& batch) {
    batch.freshPages_.reset();  // filled: the helpers stop
    // Every use is in: the keys are done.
    batch.useSlots_.release();
    std::vector<std::uint32_t>().swap(batch.slotUses_);
    std::vector<FactsBatch::CardDays>().swap(batch.cardDays_);
    std::vector<FactsBatch::UseDay>().swap(batch.dayPages_);
    std::unordered_map<const void*, std::uint32_t>().swap(batch.cardDaysOf_);
    std::unordered_map<const void*, std::int32_t> nations;
    std::vector<VehicleFile> vehicleFiles;
    index.files.clear();
    index.files.reserve(batch.files_.size());
    for (const FactsBatch::File& file : batch.files_) {
        index.files.push_back(file.path.str());
        if (file.card) continue;
        vehicleFiles.push_back(VehicleFile{file.path.str(), file.vin.str(), file.plate.str()});
        if (file.nationKnown) nations.try_emplace(file.vin.identity(), file.nation);
    }
    // The vehicle-unit trips stay in file order, the later of equal insertions cut out where
    // they lie; the card trips are made behind them, merged and in order, so that a large seed
    // holds its trips once.
    std::vector<Trip>& trips = batch.trips_;
    std::size_t placed = 0;
    {
        FirstInsertions firstInsertions(trips);
        bool vinKnown = false;
        const void* lastVin = nullptr;
        std::int32_t nation = 0;
        constexpr std::size_t kAhead = 16;
        for (std::size_t i = 0; i < trips.size(); ++i) {
            if (i + kAhead < trips.size()) firstInsertions.prefetch(trips[i + kAhead]);
            // A kept trip moves to `placed` at once, where the table finds it.
            if (!firstInsertions.keep(trips[i], static_cast<std::uint32_t>(placed))) continue;
            // The trips of one file lie together and share its VIN.
            if (!vinKnown || trips[i].vin.identity() != lastVin) {
                vinKnown = true;
                lastVin = trips[i].vin.identity();
                const auto found = nations.find(lastVin);
                nation = found == nations.end() ? 0 : found->second;
            }
            trips[i].nation = nation;
            if (i != placed) trips[placed] = std::move(trips[i]);
            ++placed;
        }
    }
    trips.erase(trips.begin() + static_cast<std::ptrdiff_t>(placed), trips.end());
    batch.appendCardTrips(trips);
    index.trips = std::move(trips);
    index.fileCount = static_cast<std::int32_t>(batch.files_.size());
    index.appendVehicleFiles(vehicleFiles);
}

namespace {

// Moves the part's items after the whole's: a whole still empty (a first scan's) takes the part
// as it is, instead of growing step by step while each item is moved over. A scan's batch has room
// for every record it read, and the install keeps one of each repeated record: an index that
// lasts does not keep the room of those left out.
template <class Item>
void appendAll(std::vector<Item>& whole, std::vector<Item>&& part) {
    if (whole.empty()) {
        whole = std::move(part);
        if (whole.capacity() - whole.size() > whole.size() / 4) whole.shrink_to_fit();
        return;
    }
    whole.reserve(whole.size() + part.size());
    std::move(part.begin(), part.end(), std::back_inserter(whole));
}

}  // namespace

void appendFacts(DriverIndex& index, FactsBatch&& batch) {
    DriverIndex part;
    installFacts(part, std::move(batch));
    const auto holdsCardTrips = [](const std::vector<Trip>& trips) {
        return std::any_of(trips.begin(), trips.end(), [](const Trip& t) { return t.source == 'C'; });
    };
    // A card's downloads met by an earlier scan may hold the records that end this scan's open
    // ones, and the other way round.
    const bool acrossScans = holdsCardTrips(part.trips) && holdsCardTrips(index.trips);
    appendAll(index.trips, std::move(part.trips));
    if (acrossScans) endFollowedCardTrips(index.trips);
    appendAll(index.files, std::move(part.files));
    index.fileCount += part.fileCount;
    index.appendVehicleFiles(part.vehicleFiles);
}

std::int32_t rebuildFromFacts(DriverIndex& index, const std::vector<std::string>& paths, const FactsLookup& lookup,
                              std::vector<std::string>* missing) {
    index.clear();
    if (paths.empty()) return 0;
    FactsBatch batch;
    for (const std::string& path : paths) {
        StoredFacts one;
        switch (lookup(path, one)) {
            case FactsFound::found:
                batch.add(path, one);
                break;
            case FactsFound::missing:
                if (missing != nullptr) missing->push_back(path);
                break;
            case FactsFound::undecodable:
                index.clear();
                return -1;
        }
    }
    installFacts(index, std::move(batch));
    return index.fileCount;
}

SeedFolders::SeedFolders(const std::vector<std::string>& folders,
                         const std::vector<std::string>& flatFolders)
    : trash_(walk::trashPlacesByName()) {
    for (const std::string& folder : folders) {
        if (!folder.empty()) deep_.push_back(folderText(folder));
    }
    for (const std::string& folder : flatFolders) {
        if (!folder.empty()) flat_.push_back(folderText(folder));
    }
}

bool SeedFolders::takes(std::string_view key) const {
    const bool inFolders =
        std::any_of(deep_.begin(), deep_.end(),
                    [&](const std::string& f) { return isUnderFolder(key, f); }) ||
        std::any_of(flat_.begin(), flat_.end(),
                    [&](const std::string& f) { return isDirectlyUnder(key, f); });
    return inFolders && !walk::liesInTrash(trash_, key);
}

std::vector<std::string> seedKeys(const std::vector<std::string>& keys, const std::vector<std::string>& folders,
                                  const std::vector<std::string>& flatFolders) {
    const SeedFolders seed(folders, flatFolders);
    std::vector<std::string> taken;
    for (const std::string& key : keys) {
        if (seed.takes(key)) taken.push_back(key);
    }
    std::sort(taken.begin(), taken.end());
    taken.erase(std::unique(taken.begin(), taken.end()), taken.end());
    return taken;
}

}  // namespace ddd::finder
