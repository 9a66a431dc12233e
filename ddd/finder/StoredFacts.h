#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ddd/archive/FileArchive.h"
#include "ddd/archive/FileFacts.h"
#include "ddd/common/IndexSlots.h"
#include "ddd/finder/DriverIndex.h"
#include "ddd/walk/Policy.h"

// Building an index from the stored facts of downloads, without reading a download: the seed
// of a finder window from the file archive and the rebuild of the live state. The archive's
// "finder" section decodes each entry into these facts.
namespace ddd::finder {

// The finder facts of one download as the archive's "finder" section keeps them: a driver
// card's holder and vehicles used, or a vehicle unit's identity and its card insertions.
using StoredFacts = archive::FileFacts;
using StoredVehicleUse = archive::CardVehicleUse;
using StoredInsertion = archive::VuCardInsertion;

// The facts of several files as an index takes them: texts shared through one interner (so
// equal texts have one identity), each vehicle unit's card insertions as trips in file order,
// and the cards' vehicle uses kept as records until the install merges and orders them, so that
// each card trip is made once, in its place.
namespace detail {
class FreshPages;
}  // namespace detail

class FactsBatch {
  public:
    FactsBatch();
    FactsBatch(FactsBatch&&) noexcept;
    FactsBatch& operator=(FactsBatch&&) noexcept;
    ~FactsBatch();

    // What a card's vehicle use holds besides its texts.
    struct UseFigures {
        std::uint32_t nation = 0;
        std::int64_t firstUse = 0;
        std::int64_t lastUse = 0;
        std::int64_t odometerBegin = 0;
        std::int64_t odometerEnd = 0;
    };
    // A card insertion of a vehicle unit, with texts of the batch.
    struct Insertion {
        SharedText surname;
        SharedText firstNames;
        SharedText cardNumber;
        std::uint32_t slot = 0;
        std::int64_t insertion = 0;
        std::int64_t withdrawal = 0;
        std::int64_t odometerAtInsertion = 0;
        std::int64_t odometerAtWithdrawal = 0;
    };

    // Room for this many files, card insertions and vehicle uses. The fresh memory of the large
    // arrays is made ready on other threads while the batch is filled, until the install.
    void reserve(std::size_t files, std::size_t insertions, std::size_t uses);
    // The text of the batch's interner. The batch's texts stay with the building thread until
    // the install hands them to the index, so the batch copies them as builder copies.
    SharedText text(std::string_view text) { return texts_.intern(text); }
    // Starts a file from the head of its facts: the stored facts themselves, or an archive
    // entry's head whose texts are pool indices; textOf gives each text as a text of the batch.
    // Its records follow.
    template <class Head, class TextOf>
    void addFile(std::string_view path, const Head& head, const TextOf& textOf);
    // A vehicle use of the last file started (a card's). Of the uses of one card, plate and first
    // use, the batch keeps the one the merge keeps (replacesCardTrip, in the order they are
    // added), so that a use every later download of the card repeats is dropped as it comes
    // instead of being held until the install. texts() gives the use's registration and VIN (empty
    // where the record holds none) as texts of the batch; it is asked only for a use kept.
    template <class Texts>
    void addUse(std::string_view registration, bool hasVin, const UseFigures& figures, const Texts& texts);
    // A card insertion of the last file started (a unit's). Its texts (texts of the batch) move
    // into the batch.
    void addInsertion(Insertion record);
    // A file with its stored facts.
    void add(std::string_view path, const StoredFacts& facts);
    std::size_t size() const { return files_.size(); }

  private:
    friend void installFacts(DriverIndex& index, FactsBatch&& batch);
    // A driver card's holder, or a vehicle unit's identity.
    struct File {
        SharedText path;
        bool card = false;
        SharedText surname;
        SharedText firstNames;
        SharedText cardNumber;
        SharedText vin;
        SharedText plate;
        bool nationKnown = false;
        std::int32_t nation = 0;
    };
    // A vehicle use of a card, with texts of the batch.
    struct VehicleUse {
        SharedText registration;
        SharedText vin;  // empty where the card's record holds none
        UseFigures figures;
        std::uint32_t file = 0;       // the card's file in the batch
        const void* card = nullptr;  // the identity of its card number
    };
    static constexpr std::uint32_t kNoUse = IndexSlots::kNone;
    // The hash of a use's key (its card's identity, plate and first use), every bit depending on
    // every field.
    static std::uint64_t useHash(const void* card, std::string_view plate, std::int64_t firstUse);
    // Where the kept use of the last file's card with this plate and first use lies; kNoUse for
    // none yet.
    std::uint32_t keptUse(std::string_view registration, std::int64_t firstUse) const;
    // Asks for what the look-up of a later use starting at `firstUse` will read, one step per
    // call, ahead of it: the kept uses its card's day names, then their plate texts. The kept uses
    // lie far apart in memory, so the look-up would wait for each.
    void prefetchKeptUses(std::int64_t firstUse) const;
    void prefetchKeptPlates(std::int64_t firstUse) const;
    // The kept uses of one card by the day they start on (UTC days), two a day, in pages of
    // kPageDays days made as uses come (a card with few uses over years holds few pages). The uses
    // of a day with two, and those of days further than kMaxDays from the card's first kept use,
    // are looked up by their hash instead (useSlots_). Which days a card holds never changes, and
    // a day's entries only fill, so a use is always looked for where it was kept.
    struct UseDay {
        std::uint32_t use[2] = {kNoUse, kNoUse};
    };
    static constexpr std::int64_t kPageDays = 16;
    static constexpr std::int64_t kMaxDays = 8192;
    struct CardDays {
        bool anchored = false;
        std::int64_t anchor = 0;     // the day of the first use kept
        std::int64_t firstPage = 0;  // the page of pages[0], in days / kPageDays
        std::vector<std::uint32_t> pages;  // where each page starts in dayPages_, +1; 0 for none yet
        bool holds(std::int64_t day) const { return anchored && day >= anchor - kMaxDays && day <= anchor + kMaxDays; }
    };
    static std::int64_t dayOfTime(std::int64_t time);
    // Where `day` lies in the days a card holds, counted from the first of them.
    static std::int64_t dayIndex(const CardDays& card, std::int64_t day) { return day - card.anchor + kMaxDays; }
    // The entry of the last file's card for `day`; none where the card has none yet.
    const UseDay* useDay(std::int64_t day) const;
    // The same, made where the card holds the day; none where it does not.
    UseDay* useDayFor(std::int64_t day);
    // Makes the days of the card with this number's identity the last file's.
    void startCardDays(const void* card);
    // True when a use of the last file replaces the kept one of its key.
    bool replacesKept(const VehicleUse& kept, bool hasVin, const UseFigures& figures) const;
    // Keeps a use whose key no use before had.
    void keepNewUse(VehicleUse use);
    // Appends one card trip per card number, plate and first use (the uses kept), ordered by card
    // number, plate and first use.
    void appendCardTrips(std::vector<Trip>& trips);

    TextInterner texts_;
    std::unique_ptr<detail::FreshPages> freshPages_;
    std::vector<File> files_;
    std::vector<Trip> trips_;  // the vehicle units' trips; the card trips join them at the install
    std::vector<VehicleUse> uses_;  // one per card, plate and first use
    // Where each card, plate and first use's use lies. Every use of a scan is looked up, millions
    // of them, most of them found. A download's uses come in the order of time, so its look-ups
    // read its card's days front to back, where one table of every card's uses, met in no order,
    // had nearly each look-up wait for memory.
    std::vector<CardDays> cardDays_;
    std::unordered_map<const void*, std::uint32_t> cardDaysOf_;  // by the identity of the card number
    std::uint32_t fileCard_ = 0;                                  // the last file's card
    std::vector<UseDay> dayPages_;                                // every card's pages
    // The uses no card's day holds, by the hash of their key.
    IndexSlots useSlots_;
    std::vector<std::uint32_t> slotUses_;
};

template <class Texts>
void FactsBatch::addUse(std::string_view registration, bool hasVin, const UseFigures& figures, const Texts& texts) {
    const std::uint32_t kept = keptUse(registration, figures.firstUse);
    if (kept != kNoUse && !replacesKept(uses_[kept], hasVin, figures)) return;
    auto [plate, vin] = texts();
    VehicleUse use{std::move(plate), std::move(vin), figures, static_cast<std::uint32_t>(files_.size() - 1),
                   files_.back().cardNumber.identity()};
    if (kept != kNoUse) {
        uses_[kept] = std::move(use);
    } else {
        keepNewUse(std::move(use));
    }
}

template <class Head, class TextOf>
void FactsBatch::addFile(std::string_view path, const Head& head, const TextOf& textOf) {
    File& file = files_.emplace_back();
    file.path = SharedText(path);  // a text only this batch reaches, as its interner's are
    file.card = static_cast<bool>(head.card);
    if (file.card) {
        file.surname = textOf(head.surname);
        file.firstNames = textOf(head.firstNames);
        file.cardNumber = textOf(head.cardNumber);
    } else {
        file.vin = textOf(head.vin);
        file.plate = textOf(head.plate);
        file.nationKnown = static_cast<bool>(head.nationKnown);
        file.nation = static_cast<std::int32_t>(head.nation);
    }
    startCardDays(file.cardNumber.identity());
}

// The archive's "finder" section (archive::kFinderSchema).
std::shared_ptr<archive::Section> finderSection(archive::FileArchive& archive);

enum class FactsFound : std::uint8_t { found, missing, undecodable };
// Looks up the stored facts of a path text.
using FactsLookup = std::function<FactsFound(const std::string& path, StoredFacts& facts)>;

// Fills a cleared index from a batch, in file order: one vehicle-unit trip per card insertion
// (the first of equal card, VIN, insertion and withdrawal), vehicle files and nations (the first
// nation of a VIN), then the card trips merged by card, plate and first use.
void installFacts(DriverIndex& index, FactsBatch&& batch);

// Adds the trips, files and vehicle files of a batch to an index that may hold some.
void appendFacts(DriverIndex& index, FactsBatch&& batch);

// The index of the known files from their stored facts: the number of files found, 0 for no
// paths, -1 (and an empty index) when stored facts cannot be decoded; files without facts go
// to missing (when given).
std::int32_t rebuildFromFacts(DriverIndex& index, const std::vector<std::string>& paths,
                              const FactsLookup& lookup, std::vector<std::string>* missing);

// Which stored keys a seed takes: those that lie in the folders (with subfolders) or directly in
// the flat folders, byte-exact folder tests, and in no Trash (a file stored before it was thrown
// away is no download any more).
class SeedFolders {
  public:
    SeedFolders(const std::vector<std::string>& folders, const std::vector<std::string>& flatFolders);
    bool any() const { return !deep_.empty() || !flat_.empty(); }
    bool takes(std::string_view key) const;

  private:
    std::vector<std::string> deep_;
    std::vector<std::string> flat_;
    walk::TrashPlaces trash_;
};

// The keys a seed takes, sorted and once each.
std::vector<std::string> seedKeys(const std::vector<std::string>& keys,
                                  const std::vector<std::string>& folders,
                                  const std::vector<std::string>& flatFolders);

}  // namespace ddd::finder
