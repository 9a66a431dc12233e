/*
 * Builds the report model of one driver from the files of the card, in two stages. The first
 * checks the input, then projects and merges the files side by side; its result, or a ready
 * failure model, travels on in one object. The second detects shifts and applies the chosen rule
 * set, again as two parallel builders, and then moves everything into the model. The builders of a
 * pair write to separate members and only read what they share, which is why they need no lock.
 */
#include "ddd/report/model/ReportBuild.h"

#include "ddd/common/Diag.h"

#include <chrono>
#include <cstdio>
#include <optional>
#include <utility>

#include "ddd/common/PageSentences.h"
#include "ddd/common/Parallel.h"
#include "ddd/report/timeline/ActivityProjection.h"
#include "ddd/report/rules/Arv1Rules.h"
#include "ddd/report/rules/Arv2Rules.h"
#include "ddd/report/timeline/CardMerge.h"
#include "ddd/report/model/CommonCounting.h"
#include "ddd/report/model/SourceFacts.h"
#include "ddd/report/rules/EuRules.h"
#include "ddd/report/rules/RuleTimeline.h"
#include "ddd/report/model/VehicleUses.h"
#include "ddd/report/model/ViolationDetails.h"
#include "ddd/tacho/CardFields.h"

namespace ddd::report {
namespace {

using Clock = MergedCards::Clock;

std::int64_t millisSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count() /
           1000000;
}

// Runs both builders; on the caller in order at a thread limit of 1 (or when only one worker is
// available), else the second on a thread of its own. The first exception is rethrown after
// both have ended.
template <class First, class Second>
void runPair(First&& first, Second&& second, std::uint32_t threadLimit) {
    // Any limit other than 1, 0 included, asks for two workers.
    forEachItem(2, threadLimit == 1 ? 1 : 2, [&](std::uint64_t i) {
        if (i == 0) {
            first();
        } else {
            second();
        }
    });
}

// Names at most six failures to keep the log line short: eight failures give the first six
// followed by "; (+2 more)".
std::string joinFailures(const std::vector<std::string>& failures) {
    std::string text;
    const std::size_t shown = std::min<std::size_t>(failures.size(), 6);
    for (std::size_t i = 0; i < shown; ++i) {
        if (i != 0) text += "; ";
        text += failures[i];
    }
    if (failures.size() > 6) {
        text += "; (+" + std::to_string(failures.size() - 6) + " more)";
    }
    return text;
}


// Needs model.card, so fillIdentity must have run before. The general settings come first and the
// entries for this card then override them; if a card has several entries, the last one that sets
// a value wins.
void fillNightFacts(ReportModel& model, const NightOptions& night) {
    model.nightCountry = night.country;
    model.nightRegion = night.region;
    model.nightEmployment = night.employment;
    model.nightTransport = night.transport;
    // Without a value the model keeps its default start.
    if (night.blockStart) model.nightBlockStart = static_cast<std::uint32_t>(*night.blockStart);
    model.nightBlockMinutes = night.blockMinutes;
    model.driverListed = night.driverListed;
    if (night.agreedStart) model.nightAgreedStart = static_cast<std::uint32_t>(*night.agreedStart);
    model.nightAgreedMinutes = night.agreedMinutes;
    model.nightAgreedTrigger = night.agreedTrigger;
    model.nightAgreedLimit = night.agreedLimit;
    model.employmentOfDriver = night.employmentFromDriver;
    model.transportOfDriver = night.transportFromDriver;
    for (const std::string& card : night.listedCards) {
        // The list can only switch the flag on; a card that is not in it keeps the general
        // setting.
        if (card == model.card) model.driverListed = true;
    }
    for (const NightDriverChoice& choice : night.drivers) {
        if (choice.card != model.card) continue;
        if (choice.employment) {
            model.nightEmployment = *choice.employment;
            model.employmentOfDriver = true;
        }
        if (choice.transport) {
            model.nightTransport = *choice.transport;
            model.transportOfDriver = true;
        }
    }
    // Has to come last, because the rules are resolved from the fields set above, the driver's own
    // choices included.
    model.nationalNightRules = resolveNationalNightRules(nightBlockOf(model));
}

// The result carries neither projection nor merge, only the failure, which finishReportModel hands
// out as the finished model.
MergedCards failedCards(std::string error) {
    MergedCards out;
    out.failure = failedModel(std::move(error));
    return out;
}

// What the third and fourth builders produce.
struct SecondStage {
    // The first builder writes these four members, the second the three after them.
    std::vector<WorkShift> shifts;
    std::vector<ShiftRow> rows;
    std::vector<CommonFinding> findings;
    std::vector<Forecast> forecasts;
    // Set only under the EU rule set. Its presence later decides which results go into the model.
    std::optional<EuRuleResult> eu;
    std::vector<Violation> swiss;
    std::vector<ViolationDetail> details;
};

}  // namespace

// Joins first names and surname with a blank only when both are there, so a missing part leaves no
// stray blank.
void fillIdentity(ReportModel& model, const MergedCardData& merge) {
    if (merge.firstNames.empty()) {
        model.driver = merge.surname;
    } else if (merge.surname.empty()) {
        model.driver = merge.firstNames;
    } else {
        model.driver = merge.firstNames + " " + merge.surname;
    }
    model.card = cardNumberText(merge.cardNumber);
    model.nation = merge.cardNation;
    model.preferredLanguage = merge.preferredLanguage;
    model.licenceNumber = merge.licenceNumber;
    // A date that is not both valid and plausible leaves the field unset. The buffer holds even
    // three ten-digit numbers, which need 32 characters and the terminator.
    if (merge.birthDateValid && merge.birthDatePlausible) {
        char text[40];
        std::snprintf(text, sizeof text, "%02u.%02u.%04u", merge.birthDay, merge.birthMonth,
                      merge.birthYear);
        model.birthDate = text;
    }
    model.filesMerged = merge.filesGiven;
}

// The pointers refer into the given vector, so it must outlive them and must not grow or shrink
// while they are in use.
std::vector<const DriverCardFile*> cardFilePointers(const std::vector<DriverCardFile>& files) {
    std::vector<const DriverCardFile*> out;
    out.reserve(files.size());
    for (const DriverCardFile& f : files) out.push_back(&f);
    return out;
}

// Goes through both generations of each file and skips null pointers. The general text for the
// activity data is added only when a part reports no problem of its own, so a failure that is
// already described is not listed twice.
std::vector<std::string> collectParseFailures(const std::vector<const DriverCardFile*>& files) {
    std::vector<std::string> out;
    for (const DriverCardFile* file : files) {
        if (file == nullptr) continue;
        for (const auto* part : {&file->gen1, &file->gen2}) {
            if (!part->has_value()) continue;
            const CardApplicationData& data = **part;
            if (!data.problems.empty()) {
                out.insert(out.end(), data.problems.begin(), data.problems.end());
            } else if (data.activityDataFailed) {
                out.emplace_back("Driver_Activity_Data: failed to parse");
            }
        }
    }
    return out;
}

MergedCards mergeForModel(const std::vector<const DriverCardFile*>& group, const BuildOptions& options) {
    MergedCards out;
    // The total time runs from here. It is carried in the result, so a pause between the two
    // stages counts towards it.
    out.start = Clock::now();
    // A file whose records do not all decode is set aside while the group has a whole one; the
    // sources name it.
    const std::vector<const DriverCardFile*> files = analysedCardFiles(group);
    if (files.empty()) return failedCards(sentence::kNoCardFile);
    // An unknown value must stop here: the switch in finishReportModel has no default and would
    // leave a model without violations that looks like a successful result.
    if (options.ruleSet != RuleSet::eu && options.ruleSet != RuleSet::arv1 &&
        options.ruleSet != RuleSet::arv2) {
        return failedCards(sentence::kUnknownRuleSet);
    }
    const std::vector<std::string> failures = collectParseFailures(files);
    // One failure left among the chosen files is enough to refuse the whole analysis.
    if (!failures.empty()) {
        // Which files failed to decode is for the log; the office is told what it means.
        app::logDiag(("analysis refused, undecoded card data: " + joinFailures(failures)).c_str());
        return failedCards(sentence::kCardDataDamaged);
    }

    BuildTimings& timings = out.timings;
    const Clock::time_point stageStart = Clock::now();
    runPair(
        [&] {
            const Clock::time_point start = Clock::now();
            out.projection = buildReportProjection(files, options.threadLimit);
            timings.projectionMs = millisSince(start);
        },
        [&] {
            const Clock::time_point start = Clock::now();
            out.merge = mergeCardFiles(files);
            timings.mergeMs = millisSince(start);
        },
        options.threadLimit);
    timings.stage1Ms = millisSince(stageStart);

    // Bounds the work of the second stage before it starts; 0 means no limit. With 99 daily rests
    // and 5000 spans the product is 100 * 5000 = 500000: a limit of 500000 lets it pass, 499999
    // refuses it. The check needs the merged spans and so cannot come earlier.
    if (options.sizeLimit != 0) {
        const auto rests = static_cast<std::uint64_t>(countDailyRests(out.merge->spans));
        const std::uint64_t product = (rests + 1) * out.merge->spans.size();
        if (options.sizeLimit < product) return failedCards(sentence::kTooManyActivities);
    }
    return out;
}

// Moves the contents out of merged, so a merge result can be finished only once.
ReportModel finishReportModel(MergedCards&& merged, const BuildOptions& options) {
    // Must come first: a failed result has no projection or merge, and the dereferences below
    // would be undefined.
    if (merged.failure) return std::move(*merged.failure);
    BuildTimings timings = merged.timings;
    std::optional<Projection>& projection = merged.projection;
    std::optional<MergedCardData>& merge = merged.merge;
    const Clock::time_point buildStart = merged.start;
    Clock::time_point stageStart;
    ReportModel model;
    fillIdentity(model, *merge);
    EuRuleOptions euOptions;
    // Without a country, or under the Swiss rule sets, the night fields stay at their defaults and
    // the EU check gets no national rules.
    if (options.ruleSet == RuleSet::eu && !options.night.country.empty()) {
        fillNightFacts(model, options.night);
        euOptions.nationalNightRules = model.nationalNightRules;
    }

    std::vector<RuleInputMark> conditions;
    for (const CardSpecificCondition& c : merge->specificConditions) {
        conditions.push_back({c.entryTime, c.conditionType});
    }
    std::vector<RuleInputMark> places;
    for (const CardPlaceRecord& p : merge->places) places.push_back({p.entryTime, p.entryType});

    SecondStage out;
    stageStart = Clock::now();
    // The first builder works on the projected spans, the second on the merged ones, so neither
    // waits for the other.
    runPair(
        [&] {
            Clock::time_point start = Clock::now();
            out.shifts = detectShifts(projection->spans, projection->allSpans, conditions, places);
            timings.shiftsMs = millisSince(start);
            start = Clock::now();
            std::vector<ShiftVehicleUse> uses;
            uses.reserve(merge->vehicleUses.size());
            for (const VehicleUse& u : merge->vehicleUses) {
                uses.push_back(
                    {u.firstUse, u.lastUse, u.odometerBegin, u.odometerEnd, u.registrationNumber});
            }
            out.rows = buildShiftRows(out.shifts, projection->allSpans, projection->spans, uses);
            timings.detailsMs = millisSince(start);
            // Findings and forecasts exist only for the EU rule set; under the others both lists
            // stay empty.
            if (options.ruleSet != RuleSet::eu) return;
            start = Clock::now();
            out.findings = countCommonFindings(out.shifts, projection->spans);
            timings.referenceMs = millisSince(start);
            // Without a shift there is no last one to read, and back() on an empty list would be
            // undefined.
            if (out.shifts.empty()) return;
            start = Clock::now();
            out.forecasts = buildForecasts(projection->spans, out.shifts, out.shifts.back().end);
            timings.forecastsMs = millisSince(start);
        },
        [&] {
            const Clock::time_point start = Clock::now();
            switch (options.ruleSet) {
                case RuleSet::eu:
                    out.eu = checkEuRules(merge->spans, euOptions);
                    break;
                case RuleSet::arv1:
                    out.swiss = checkArv1Rules(merge->spans, 0).violations;
                    break;
                case RuleSet::arv2:
                    out.swiss = checkArv2Rules(merge->spans, 0).violations;
                    break;
            }
            // The details need the finished violations and so run in this builder after the check.
            // The EU check supplies its own timeline and allowances; the Swiss ones need a
            // timeline built here.
            if (out.eu) {
                out.details = buildViolationDetails(out.eu->violations, merge->spans,
                                                    out.eu->timeline, true, out.eu->allowances);
            } else {
                out.details = buildViolationDetails(out.swiss, merge->spans,
                                                    buildRuleTimeline(merge->spans, 0), false, {});
            }
            timings.strictMs = millisSince(start);
        },
        options.threadLimit);
    timings.stage2Ms = millisSince(stageStart);

    model.shifts.reserve(out.shifts.size());
    for (std::size_t i = 0; i < out.shifts.size(); ++i) {
        Shift shift;
        // Shift derives from both WorkShift and ShiftRow. Each assignment fills one base part, and
        // shift and row belong together by index; a shift without a row keeps an empty one.
        static_cast<WorkShift&>(shift) = out.shifts[i];
        if (i < out.rows.size()) static_cast<ShiftRow&>(shift) = std::move(out.rows[i]);
        model.shifts.push_back(std::move(shift));
    }
    model.ruleSet = options.ruleSet;
    if (out.eu) {
        model.commonFindings = std::move(out.findings);
        // Moving the violations is possible only now that the details have been built from them.
        model.legalViolations = std::move(out.eu->violations);
        model.averagingWindows = std::move(out.eu->averageWindows);
        model.averagingMode = out.eu->averagingMode;
        model.germanNightYears = std::move(out.eu->germanYears);
        model.nightNotCheckable = std::move(out.eu->notCheckable);
    } else {
        model.legalViolations = std::move(out.swiss);
    }
    model.violationDetails = std::move(out.details);
    model.forecasts = std::move(out.forecasts);
    // The projection is not read again: its spans and card data move into the model.
    model.activities = std::move(projection->spans);
    // Reads the spans from the model, as the projection's list has just been moved away.
    model.coverageGaps = findCoverageGaps(model.activities);
    model.mergedCardData = std::move(projection->cardData);
    // The card data comes from the projection, but the vehicle uses come from the merge.
    model.vehicleUses = uniqueVehicleUses(merge->vehicleUses);
    model.ok = true;
    timings.totalMs = millisSince(buildStart);
    // Written only on success; after a failure the caller's timings are unchanged.
    if (options.timings != nullptr) *options.timings = timings;
    return model;
}

ReportModel buildReportModel(const std::vector<const DriverCardFile*>& files, const BuildOptions& options) {
    return finishReportModel(mergeForModel(files, options), options);
}

// A shorthand for callers without night settings; those options keep their defaults.
ReportModel buildReportModel(const std::vector<const DriverCardFile*>& files, RuleSet ruleSet,
                             std::uint32_t threadLimit, BuildTimings* timings,
                             std::uint64_t sizeLimit) {
    BuildOptions options;
    options.ruleSet = ruleSet;
    options.threadLimit = threadLimit;
    options.timings = timings;
    options.sizeLimit = sizeLimit;
    return buildReportModel(files, options);
}

}  // namespace ddd::report
