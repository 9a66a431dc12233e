/*
 * Cuts a driver's model down to a month or a time range. The public functions turn the key or
 * range into a slice, or copy the whole model when no period is given, and one common routine
 * builds the view from that slice. It copies the facts that belong to no instant and filters each
 * dated list by a time taken from its entries. The source model is only read.
 */
#include "ddd/report/model/PeriodViews.h"

#include <algorithm>

#include "ddd/report/model/MonthSlices.h"
#include "ddd/report/model/VehicleUses.h"

namespace ddd::report {
namespace {

// Keeps the order of the source. Each entry is judged by the one instant that when returns and is
// kept whole or not at all, so nothing is clipped at the edge of the period.
template <class T, class When>
std::vector<T> keep(const std::vector<T>& list, const Slice& slice, When when) {
    std::vector<T> out;
    for (const T& item : list) {
        if (slice.contains(when(item))) out.push_back(item);
    }
    return out;
}

// Violations are placed by the start of the period they concern; the time of the finding itself
// serves only when that start is 0 or below.
std::int64_t placedAt(std::int64_t periodBeg, std::int64_t when) {
    return periodBeg > 0 ? periodBeg : when;
}

// An event with two valid times is kept in every period it touches, so one that runs over the end
// of a month appears in both months. With one valid time it counts as an instant, with none its
// raw begin time is tested.
bool eventInSlice(const CardEventRecord& e, const Slice& slice) {
    const std::int64_t b = e.beginTime;
    const std::int64_t en = e.endTime;
    const bool bv = validUseTime(b);
    const bool ev = validUseTime(en);
    if (bv && ev) return slice.overlaps(b, en);
    if (bv || ev) {
        const std::int64_t x = bv ? b : en;
        return slice.overlaps(x, x);
    }
    return slice.overlaps(b, b);
}

// The view starts out empty, so a field added to ReportModel reaches month and range views only
// when it is copied or filtered here as well.
ReportModel selectPeriod(const ReportModel& model, const Slice& slice) {
    ReportModel view;
    view.ok = model.ok;
    view.error = model.error;
    view.ruleSet = model.ruleSet;
    view.driver = model.driver;
    view.card = model.card;
    view.nation = model.nation;
    view.birthDate = model.birthDate;
    view.preferredLanguage = model.preferredLanguage;
    view.licenceNumber = model.licenceNumber;
    view.filesMerged = model.filesMerged;
    view.hasScanFacts = model.hasScanFacts;
    view.scanFolder = model.scanFolder;
    view.groupResolved = model.groupResolved;
    view.scanFoldersUnreadable = model.scanFoldersUnreadable;
    view.scanUnreadableFolders = model.scanUnreadableFolders;
    view.scanFoldersForeign = model.scanFoldersForeign;
    view.scanFilesUnreadable = model.scanFilesUnreadable;
    view.scanNamesNotText = model.scanNamesNotText;
    view.scanFilesNotDownloaded = model.scanFilesNotDownloaded;
    view.scanWholeDisk = model.scanWholeDisk;
    view.scanCancelled = model.scanCancelled;
    view.scanCutShort = model.scanCutShort;
    view.scanCutShortAt = model.scanCutShortAt;
    view.sources = model.sources;
    view.unreadableFiles = model.unreadableFiles;

    // A shift goes wholly to the period it begins in. One from 22:00 on 31 March to 06:00 on 1
    // April appears in March with its full length and not in April.
    view.shifts = keep(model.shifts, slice, [](const Shift& s) { return s.begin; });
    view.commonFindings =
        keep(model.commonFindings, slice, [](const CommonFinding& f) { return f.when; });
    view.legalViolations = keep(model.legalViolations, slice,
                                [](const Violation& v) { return placedAt(v.periodBeg, v.when); });
    view.violationDetails =
        keep(model.violationDetails, slice, [](const ViolationDetail& d) { return d.when(); });
    view.averagingWindows =
        keep(model.averagingWindows, slice, [](const AverageWindow& w) { return w.week; });
    view.averagingMode = model.averagingMode;
    // All forecasts of one build carry the same reference time, so a view holds either the whole
    // list or none of it.
    view.forecasts = keep(model.forecasts, slice, [](const Forecast& f) { return f.when; });
    view.activities = keep(model.activities, slice, [](const ActivitySpan& s) { return s.start; });
    view.coverageGaps =
        keep(model.coverageGaps, slice, [](const CoverageGap& g) { return g.begin; });

    // The night-work facts apply to the driver and not to an instant, so they are copied
    // unfiltered; only the list of averages that could not be checked is cut by date.
    view.nightCountry = model.nightCountry;
    view.nightRegion = model.nightRegion;
    view.nightEmployment = model.nightEmployment;
    view.nightTransport = model.nightTransport;
    view.nightBlockStart = model.nightBlockStart;
    view.nightBlockMinutes = model.nightBlockMinutes;
    view.driverListed = model.driverListed;
    view.nightAgreedStart = model.nightAgreedStart;
    view.nightAgreedMinutes = model.nightAgreedMinutes;
    view.nightAgreedTrigger = model.nightAgreedTrigger;
    view.nightAgreedLimit = model.nightAgreedLimit;
    view.nationalNightRules = model.nationalNightRules;
    view.germanNightYears = model.germanNightYears;
    view.nightNotCheckable = keep(model.nightNotCheckable, slice,
                                  [](const NotCheckableNightAverage& n) { return n.beg; });
    view.employmentOfDriver = model.employmentOfDriver;
    view.transportOfDriver = model.transportOfDriver;

    // The selection reads the full model, whose shifts may take in uses outside the period's own
    // dates. The vehicle list of the card data is then derived from the uses just kept, so the two
    // agree; this order must stay.
    view.vehicleUses = selectVehicleUses(model, slice);
    view.mergedCardData.vehicleUses = vehiclesFromUses(view.vehicleUses);

    const auto b = slice.bounds();
    // If the model already has a window, the view gets the part it shares with the slice: a window
    // from 10 to 20 March cut to March stays 10 to 20 March. Without a window or a shared part,
    // the bounds of the slice are used.
    const std::int64_t lo = std::max(model.viewFrom, b.first);
    const std::int64_t hi = std::min(model.viewTo, b.second);
    if (model.viewTo > model.viewFrom && lo < hi) {
        view.viewFrom = lo;
        view.viewTo = hi;
    } else {
        view.viewFrom = b.first;
        view.viewTo = b.second;
    }

    const MergedCardData& src = model.mergedCardData;
    // Only the lists below are filled. Surname, card number and the like stay at their defaults
    // here; the view carries the driver's identity in the header fields copied above.
    MergedCardData& dst = view.mergedCardData;
    dst.places = keep(src.places, slice, [](const CardPlaceRecord& p) { return p.entryTime; });
    // Every record of the period stays, faults and the merged history included, so that a
    // month report never lacks what the whole-period report shows of that month.
    for (const CardEventRecord& e : src.events) {
        if (eventInSlice(e, slice)) dst.events.push_back(e);
    }
    for (const CardEventRecord& e : src.faults) {
        if (eventInSlice(e, slice)) dst.faults.push_back(e);
    }
    dst.spans = keep(src.spans, slice, [](const ActivitySpan& s) { return s.start; });
    dst.merged.days =
        keep(src.merged.days, slice, [](const DailyActivityRecord& r) { return r.dayStart; });
    dst.merged.dayConflicts =
        keep(src.merged.dayConflicts, slice, [](const DayConflict& c) { return c.day; });
    dst.merged.lastDayOnly =
        keep(src.merged.lastDayOnly, slice, [](std::int64_t day) { return day; });
    dst.controls =
        keep(src.controls, slice, [](const CardControlActivity& c) { return c.controlTime; });
    dst.specificConditions = keep(src.specificConditions, slice,
                                  [](const CardSpecificCondition& c) { return c.entryTime; });
    return view;
}

}  // namespace

std::string normalisePeriodKey(std::string_view key) {
    if (key.empty() || key == "all" || key == "__all__") return {};
    return std::string(key);
}

ReportModel sliceModelByKey(const ReportModel& model, std::string_view key) {
    const std::string k = normalisePeriodKey(key);
    if (k.empty()) return model;
    // The key is not checked here. One that names no month, such as "2024/13", still gives a view
    // with the full header, but no shift falls into it.
    return selectPeriod(model, MonthSlice(k));
}

ReportModel sliceModelByRange(const ReportModel& model, const DateRange& range) {
    if (range.to <= range.from) return model;
    return selectPeriod(model, RangeSlice(range.from, range.to));
}

}  // namespace ddd::report
