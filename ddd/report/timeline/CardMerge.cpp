/*
 * Merges the downloads of a driver's cards into one MergedCardData: identity, record lists, chosen
 * days and activity spans. downloadsInOrder sorts the downloads by latest day and, within one day,
 * by a fingerprint of their content; fingerprintRanks turns the fingerprints into numbers;
 * CardMergeFold then takes the downloads one by one, and its finish sorts the lists and builds the
 * spans. LatestDayRanks gives ranks to downloads that arrive one at a time. Latest day, then rank,
 * then the identity's own bytes decide whose identity is kept, so that the order of arrival does
 * not.
 */
#include "ddd/report/timeline/CardMerge.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

#include "ddd/report/timeline/CardListMerge.h"
#include "ddd/report/timeline/DayChoice.h"
#include "ddd/report/timeline/MergedSpans.h"
#include "ddd/tacho/CardRecordUnion.h"

namespace ddd::report {

namespace {

// Byte strings that are equal exactly when the values written into them are: numbers as 8 bytes
// big-endian, texts as their length followed by their bytes.
struct Fingerprint {
    std::string bytes;

    void number(std::uint64_t v) {
        char b[8];
        // Filled from the last byte backwards: 258 ends in the bytes 1, 2. Big-endian bytes
        // compare like the numbers themselves, with negative values, written in two's complement,
        // after all others.
        for (int i = 7; i >= 0; --i, v >>= 8) b[i] = static_cast<char>(v & 0xFF);
        bytes.append(b, 8);
    }
    void number(std::int64_t v) { number(static_cast<std::uint64_t>(v)); }
    void text(const std::string& t) {
        // Without the length, "ab" followed by "c" would give the same bytes as "a" followed by
        // "bc".
        number(static_cast<std::uint64_t>(t.size()));
        bytes += t;
    }
    void raw(std::uint8_t b) { bytes.push_back(static_cast<char>(b)); }
};

const CardIdentification* identificationOf(const std::optional<CardApplicationData>& app) {
    return app && app->identification ? &*app->identification : nullptr;
}

// The identity block of a download: its second-generation identification, else the first.
const CardIdentification* identityBlock(const DriverCardFile& f, bool* fromGen2) {
    // fromGen2 is set on both paths, so the caller can tell which block the licence must come
    // from.
    if (const CardIdentification* id = identificationOf(f.gen2)) {
        *fromGen2 = true;
        return id;
    }
    *fromGen2 = false;
    return identificationOf(f.gen1);
}

void appendActivity(Fingerprint& fp, const std::optional<CardApplicationData>& app) {
    if (!app || !app->driverActivityData) {
        // The marker byte tells a block without activity data from one with an empty list of days.
        fp.raw(0);
        return;
    }
    const auto& days = app->driverActivityData->days;
    // An upper bound of what follows: marker and count take 9 bytes, a day at most 41 and 8 per
    // change word. One reservation avoids repeated copying of a long string.
    std::size_t size = fp.bytes.size() + 9;
    for (const DailyActivityRecord& r : days) size += 41 + 8 * r.changes.size();
    fp.bytes.reserve(size);
    fp.raw(1);
    fp.number(static_cast<std::uint64_t>(days.size()));
    for (const DailyActivityRecord& r : days) {
        fp.number(r.dayStart);
        fp.number(static_cast<std::uint64_t>(r.presenceCounter));
        fp.raw(r.presenceCounterValid ? 1 : 0);
        fp.number(static_cast<std::uint64_t>(r.distanceKm));
        fp.number(static_cast<std::uint64_t>(r.changes.size()));
        for (std::uint16_t w : r.changes) fp.number(static_cast<std::uint64_t>(w));
    }
}

std::string identityFingerprint(const CardIdentification& id) {
    Fingerprint fp;
    fp.number(static_cast<std::uint64_t>(id.issuingNation));
    fp.number(std::uint64_t{16});
    for (std::uint8_t b : id.cardNumber) fp.raw(b);
    fp.number(id.issueDate);
    fp.number(id.validityBegin);
    fp.number(id.expiryDate);
    fp.number(static_cast<std::uint64_t>(id.issuingAuthority.codePage));
    fp.text(id.issuingAuthority.text);
    fp.number(static_cast<std::uint64_t>(id.surname.codePage));
    fp.text(id.surname.text);
    fp.number(static_cast<std::uint64_t>(id.firstNames.codePage));
    fp.text(id.firstNames.text);
    fp.number(static_cast<std::uint64_t>(id.birthDate.year));
    fp.number(static_cast<std::uint64_t>(id.birthDate.month));
    fp.number(static_cast<std::uint64_t>(id.birthDate.day));
    fp.raw(id.birthDate.isSet ? 1 : 0);
    fp.raw(id.birthDate.isPlausible ? 1 : 0);
    fp.text(id.preferredLanguage);
    return std::move(fp.bytes);
}

std::int64_t latestDayIn(const DriverCardFile& f) {
    // Stays 0 for a download without activity days, which therefore sorts before those with later
    // days.
    std::int64_t latest = 0;
    for (const auto* app : {&f.gen1, &f.gen2}) {
        if (!*app || !(*app)->driverActivityData) continue;
        for (const DailyActivityRecord& r : (*app)->driverActivityData->days) {
            latest = std::max(latest, r.dayStart);
        }
    }
    return latest;
}

struct Download {
    const DriverCardFile* file;
    std::int64_t latestDay;
    // Empty unless another download has the same latest day.
    std::string fingerprint;
};

// The downloads, older first, so that newer ones are visited later; those of one latest day by
// their fingerprints. A fingerprint is only ever compared with those of the same latest day, so
// only a download that shares its latest day with another gets one: a driver's daily downloads
// would otherwise hold a copy of all their days at once.
std::vector<Download> downloadsInOrder(const std::vector<const DriverCardFile*>& files) {
    std::vector<Download> downloads;
    downloads.reserve(files.size());
    for (const DriverCardFile* f : files) {
        // Null entries are skipped here; mergeCardFiles counts them all the same.
        if (f) downloads.push_back(Download{f, latestDayIn(*f), {}});
    }
    std::stable_sort(downloads.begin(), downloads.end(),
                     [](const Download& a, const Download& b) { return a.latestDay < b.latestDay; });
    for (auto run = downloads.begin(); run != downloads.end();) {
        // Latest days 5, 3, 5 have become 3, 5, 5: the run of one is passed over and the two fives
        // are fingerprinted and sorted.
        const auto end = std::find_if(run, downloads.end(),
                                      [&](const Download& d) { return d.latestDay != run->latestDay; });
        if (end - run > 1) {
            for (auto d = run; d != end; ++d) d->fingerprint = downloadFingerprint(*d->file);
            std::stable_sort(run, end,
                             [](const Download& a, const Download& b) { return a.fingerprint < b.fingerprint; });
        }
        run = end;
    }
    return downloads;
}


// Sets each identity field, also to empty values, so that nothing of an earlier download's
// identity remains. holder must be the block that id came from, because the licence is read from
// it.
void takeIdentity(MergedCardData& out, const CardIdentification& id,
                  const std::optional<CardApplicationData>& holder) {
    out.cardNation = id.issuingNation;
    std::copy(id.cardNumber.begin(), id.cardNumber.end(), out.cardNumber.begin());
    out.authorityCodePage = id.issuingAuthority.codePage;
    out.authorityName = id.issuingAuthority.text;
    out.cardIssueDate = id.issueDate;
    out.cardValidityBegin = id.validityBegin;
    out.cardExpiryDate = id.expiryDate;
    out.surnameCodePage = id.surname.codePage;
    out.surname = id.surname.text;
    out.firstNamesCodePage = id.firstNames.codePage;
    out.firstNames = id.firstNames.text;
    out.birthYear = id.birthDate.year;
    out.birthMonth = id.birthDate.month;
    out.birthDay = id.birthDate.day;
    out.birthDateValid = id.birthDate.isSet;
    out.birthDatePlausible = id.birthDate.isPlausible;
    out.preferredLanguage = id.preferredLanguage;
    out.licenceNumber =
        holder && holder->drivingLicence ? holder->drivingLicence->licenceNumber : "";
    // The first 14 characters name the driver; the replacement and renewal index that follow in a
    // tachograph card number are left out.
    out.driverIdentification.assign(out.cardNumber.begin(), out.cardNumber.begin() + 14);
}

void appendLists(MergedCardData& out, const CardApplicationData& app) {
    if (app.places) out.places.insert(out.places.end(), app.places->begin(), app.places->end());
    if (app.controlActivity && !isEmptyCardTime(app.controlActivity->controlTime)) {
        out.controls.push_back(*app.controlActivity);
    }
}

// The card's vehicle uses, events, faults and specific conditions of both blocks, each record
// once.
void appendRecordUnion(MergedCardData& out, const DriverCardFile& f) {
    const auto append = [](auto& list, auto records) {
        list.insert(list.end(), records.begin(), records.end());
    };
    for (const CardVehicleRecord& r : cardVehicleRecords(f)) out.vehicleUses.push_back(detail::vehicleUseOf(r));
    append(out.events, cardEvents(f));
    append(out.faults, cardFaults(f));
    append(out.specificConditions, cardSpecificConditions(f));
}

// The size of each list when it was last rid of repetitions.
using ListsKept = CardMergeFold::ListsKept;

// Overlapping downloads repeat most of each other's records: a list is rid of its repetitions
// whenever it has doubled since the last time, so that it holds about twice the distinct
// records at most, not every download's.
template <typename T>
void dropRepeatsWhenGrown(std::vector<T>& list, std::size_t& kept) {
    // From an empty list the first pass comes at 256 records; if 200 stay, the next comes at 656.
    // The constant spares short lists a sort at each download.
    if (list.size() < 2 * kept + 256) return;
    detail::dropRepeated(list);
    kept = list.size();
}

void dropRepeatsWhenGrown(MergedCardData& out, ListsKept& kept) {
    dropRepeatsWhenGrown(out.vehicleUses, kept.vehicleUses);
    dropRepeatsWhenGrown(out.places, kept.places);
    dropRepeatsWhenGrown(out.events, kept.events);
    dropRepeatsWhenGrown(out.faults, kept.faults);
    dropRepeatsWhenGrown(out.controls, kept.controls);
    dropRepeatsWhenGrown(out.specificConditions, kept.specificConditions);
}

// The day sources of a download, first generation first.
std::vector<DaySource> daySourcesOf(const DriverCardFile& f, std::int64_t latestDay) {
    std::vector<DaySource> sources;
    bool blockFromGen2 = false;
    const CardIdentification* block = identityBlock(f, &blockFromGen2);
    for (const auto* app : {&f.gen1, &f.gen2}) {
        if (!*app) continue;
        const CardApplicationData& a = **app;
        const CardIdentification* own = identificationOf(*app);
        // A block without its own identification borrows the download's. If there is none at all,
        // its days cannot be assigned to a card and are passed over.
        const CardIdentification* id = own ? own : block;
        if (!a.driverActivityData || !id) continue;
        DaySource s;
        s.activity = &a.driverActivityData->days;
        s.nation = id->issuingNation;
        s.cardText = cardNumberText(id->cardNumber);
        s.latestDay = latestDay;
        s.isFirstGeneration = !a.isGen2;
        s.cardKey = detail::cardKeyOf(s.nation, s.cardText);
        s.cardGenerationKey = detail::cardGenerationKeyOf(s.cardKey, s.isFirstGeneration);
        sources.push_back(std::move(s));
    }
    return sources;
}

// Dense ranks of the downloads by fingerprint: equal fingerprints share a rank.
std::vector<std::size_t> fingerprintRanks(const std::vector<Download>& downloads) {
    // Fingerprints "b", "", "a", "b" give the ranks 2, 0, 1, 2. Downloads alone on their latest
    // day have empty fingerprints and share rank 0, which does not disturb the identity choice, as
    // that looks at ranks only between equal latest days.
    std::vector<std::size_t> order(downloads.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return downloads[a].fingerprint < downloads[b].fingerprint;
    });
    std::vector<std::size_t> rank(downloads.size());
    std::size_t r = 0;
    for (std::size_t k = 0; k < order.size(); ++k) {
        if (k > 0 && downloads[order[k - 1]].fingerprint < downloads[order[k]].fingerprint) ++r;
        rank[order[k]] = r;
    }
    return rank;
}

}  // namespace

std::string downloadFingerprint(const DriverCardFile& f) {
    Fingerprint fp;
    bool fromGen2 = false;
    if (const CardIdentification* id = identityBlock(f, &fromGen2)) {
        // Of the identity only nation and card number go in. Two downloads may therefore share a
        // fingerprint and still differ in, say, the surname, which is why CardMergeFold::add also
        // compares identity fingerprints.
        fp.number(static_cast<std::uint64_t>(id->issuingNation));
        fp.text(cardNumberText(id->cardNumber));
    } else {
        fp.number(std::uint64_t{0});
        fp.number(std::uint64_t{0});
    }
    appendActivity(fp, f.gen1);
    appendActivity(fp, f.gen2);
    return std::move(fp.bytes);
}

std::int64_t latestDayOf(const DriverCardFile& f) { return latestDayIn(f); }

void CardMergeFold::add(const DriverCardFile& f, std::int64_t latestDay, std::size_t rank) {
    ++out_.filesGiven;
    for (const DaySource& source : daySourcesOf(f, latestDay)) days_.add(source, rank);
    for (const auto* app : {&f.gen1, &f.gen2}) {
        if (*app) appendLists(out_, **app);
    }
    appendRecordUnion(out_, f);
    dropRepeatsWhenGrown(out_, listsKept_);
    bool blockFromGen2 = false;
    const CardIdentification* block = identityBlock(f, &blockFromGen2);
    // Without any identification the lists above have been taken, but no days, and the identity
    // stays as it was.
    if (!block) return;
    std::string idFingerprint = identityFingerprint(*block);
    // The newest download's identity; of one latest day the one whose content sorts first, then
    // the identity that sorts first, whichever came first.
    bool take = latestDay > kept_.latestDay;
    if (latestDay == kept_.latestDay) {
        // With day 100 and rank 5 kept, a download of day 100 and rank 3 takes over; one of day 99
        // does not, whatever its rank.
        take = rank < kept_.rank || (rank == kept_.rank && idFingerprint < kept_.identityFingerprint);
    }
    if (take) {
        takeIdentity(out_, *block, blockFromGen2 ? f.gen2 : f.gen1);
        kept_ = IdentityChoice{latestDay, rank, std::move(idFingerprint)};
    }
}

std::optional<std::size_t> LatestDayRanks::rank(const DriverCardFile& f, std::int64_t latestDay, std::size_t id,
                                                const EarlierFingerprint& earlier) {
    // Ranks lie strictly between 0 and the greatest value, the first of a day halfway.
    constexpr std::size_t kTop = std::numeric_limits<std::size_t>::max();
    // Kept in ascending order of content and of rank at once. The entries hold an id instead of
    // the fingerprint, so each comparison asks earlier for it again.
    std::vector<Kept>& kept = byDay_[latestDay];
    if (kept.empty()) {
        kept.push_back(Kept{kTop / 2, id});
        return kTop / 2;
    }
    const std::string own = downloadFingerprint(f);
    // The first kept content that does not sort before this one; the one probed last is it.
    std::size_t low = 0;
    std::size_t high = kept.size();
    while (low < high) {
        const std::size_t mid = low + (high - low) / 2;
        const std::optional<std::string> other = earlier(kept[mid].id);
        // A nullopt, here or below, leaves the kept list as it was.
        if (!other) return std::nullopt;
        if (*other == own) return kept[mid].rank;
        if (*other < own) {
            low = mid + 1;
        } else {
            high = mid;
        }
    }
    const std::size_t below = low > 0 ? kept[low - 1].rank : 0;
    const std::size_t above = low < kept.size() ? kept[low].rank : kTop;
    // No whole number lies strictly between neighbours that differ by one. Ranks already handed
    // out are not changed, so the insertion is refused; since each insertion halves a gap, some
    // sixty contents that each sort before all earlier ones can bring this about with a 64-bit
    // size.
    if (above - below < 2) return std::nullopt;
    // With a top of 100 the first rank would be 50, a smaller content 25 and one between them 37.
    // Halving the difference instead of the sum avoids overflow.
    const std::size_t rank = below + (above - below) / 2;
    kept.insert(kept.begin() + static_cast<std::ptrdiff_t>(low), Kept{rank, id});
    return rank;
}

MergedCardData CardMergeFold::finish() {
    // The gathered content is moved out, so a fold is finished once.
    MergedCardData out = std::move(out_);
    detail::mergeVehicleUses(out.vehicleUses);
    detail::mergePlaces(out.places);
    detail::mergeEvents(out.events);
    detail::mergeEvents(out.faults);
    detail::mergeControls(out.controls);
    detail::mergeSpecificConditions(out.specificConditions);
    out.merged = days_.finish();
    // The spans are derived from the merged days, which must be finished before.
    out.spans = detail::mergedActivitySpans(out.merged);
    return out;
}

MergedDays mergeCardDays(const std::vector<const DriverCardFile*>& files) {
    const std::vector<Download> downloads = downloadsInOrder(files);
    const std::vector<std::size_t> rank = fingerprintRanks(downloads);
    // Same feeding of days as in mergeCardFiles, without gathering lists or identity.
    detail::DayChoiceFold days;
    for (std::size_t k = 0; k < downloads.size(); ++k) {
        const Download& d = downloads[k];
        for (const DaySource& source : daySourcesOf(*d.file, d.latestDay)) days.add(source, rank[k]);
    }
    return days.finish();
}

MergedCardData mergeCardFiles(const std::vector<const DriverCardFile*>& files) {
    const std::vector<Download> downloads = downloadsInOrder(files);
    const std::vector<std::size_t> rank = fingerprintRanks(downloads);
    CardMergeFold fold;
    for (std::size_t k = 0; k < downloads.size(); ++k)
        fold.add(*downloads[k].file, downloads[k].latestDay, rank[k]);
    MergedCardData out = fold.finish();
    // The fold counted the downloads it was given; with three pointers of which one is null that
    // is 2, while the caller's 3 is reported.
    out.filesGiven = static_cast<std::uint32_t>(files.size());
    return out;
}

}  // namespace ddd::report
