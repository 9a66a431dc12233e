/*
 * Compares two report models member by member and returns the names of the members that differ, in
 * a fixed order. Three functions handle one level of nesting each; an inner one returns names that
 * already carry their dotted path, and the outer one adds them to its own list. Whether two values
 * are equal is decided by a set of overloads: field by field for card records, element by element
 * for vectors, and the type's own == for the rest.
 */
#include "tests/support/ModelCompare.h"

#include <string_view>
#include <tuple>

namespace ddd::testing {
namespace {

using report::MergedCardData;
using report::MergedDays;
using report::ReportModel;

// Card records have no equality of their own. Each comparison binds every member of both
// records, so that a member added later breaks the build here instead of going unchecked.

bool same(const VehicleRegistration& a, const VehicleRegistration& b) {
    // The names are bound by position. Both sides use the same order, so a reordering of the
    // record's members does no harm.
    const auto& [n1, c1, t1] = a;
    const auto& [n2, c2, t2] = b;
    return std::tie(n1, c1, t1) == std::tie(n2, c2, t2);
}

bool same(const FullCardNumber& a, const FullCardNumber& b) {
    const auto& [t1, n1, c1] = a;
    const auto& [t2, n2, c2] = b;
    return std::tie(t1, n1, c1) == std::tie(t2, n2, c2);
}

bool same(const DailyActivityRecord& a, const DailyActivityRecord& b) {
    const auto& [d1, p1, v1, k1, c1] = a;
    const auto& [d2, p2, v2, k2, c2] = b;
    return std::tie(d1, p1, v1, k1, c1) == std::tie(d2, p2, v2, k2, c2);
}

bool same(const CardPlaceRecord& a, const CardPlaceRecord& b) {
    // A new member needs its name in both bindings and in both ties. The compiler insists on the
    // bindings, but a name left out of the ties would simply not be compared.
    const auto& [t1, y1, c1, r1, o1, h1, g1, q1, la1, lo1] = a;
    const auto& [t2, y2, c2, r2, o2, h2, g2, q2, la2, lo2] = b;
    return std::tie(t1, y1, c1, r1, o1, h1, g1, q1, la1, lo1) ==
           std::tie(t2, y2, c2, r2, o2, h2, g2, q2, la2, lo2);
}

bool same(const CardEventRecord& a, const CardEventRecord& b) {
    const auto& [t1, b1, e1, v1] = a;
    const auto& [t2, b2, e2, v2] = b;
    // The last member goes through same(), which picks the overload for its type; within the tie
    // it would need an == of its own.
    return std::tie(t1, b1, e1) == std::tie(t2, b2, e2) && same(v1, v2);
}

bool same(const CardControlActivity& a, const CardControlActivity& b) {
    const auto& [t1, w1, c1, v1, f1, l1] = a;
    const auto& [t2, w2, c2, v2, f2, l2] = b;
    // As above, the two members that are records themselves are compared by their own overloads,
    // outside the tie.
    return std::tie(t1, w1, f1, l1) == std::tie(t2, w2, f2, l2) && same(c1, c2) && same(v1, v2);
}

bool same(const CardSpecificCondition& a, const CardSpecificCondition& b) {
    const auto& [t1, c1] = a;
    const auto& [t2, c2] = b;
    return std::tie(t1, c1) == std::tie(t2, c2);
}

// The fallback for types with an == of their own. An exact non-template overload above is
// preferred, so card records don't come here; a type with neither an overload nor an == stops the
// build.
template <class T>
bool same(const T& a, const T& b) {
    return a == b;
}

// More specialised than the template above, so vectors come here. The == of a vector would need
// one for its elements, which card records lack. The record overloads stand above this point so
// that the call in the loop finds them.
template <class T>
bool same(const std::vector<T>& a, const std::vector<T>& b) {
    // Also keeps b[i] within range below.
    if (a.size() != b.size()) return false;
    // Order counts: the same elements in another order are a difference.
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!same(a[i], b[i])) return false;
    }
    return true;
}

// Collects the names of differing members, each with the prefix given at construction. Every check
// runs whatever the earlier ones found, so the list is complete and doesn't stop at the first
// difference.
class Differences {
  public:
    explicit Differences(std::string prefix) : prefix_(std::move(prefix)) {}

    template <class T>
    void check(std::string_view name, const T& a, const T& b) {
        if (!same(a, b)) names_.push_back(prefix_ + std::string(name));
    }
    // These names come from an inner comparison with their full path, so no prefix is put before
    // them.
    void add(const std::vector<std::string>& names) {
        names_.insert(names_.end(), names.begin(), names.end());
    }
    // Moves the list out, so it is the last call on the object.
    std::vector<std::string> take() { return std::move(names_); }

  private:
    std::string prefix_;
    std::vector<std::string> names_;
};

// Takes the member's name as text and its value from both sides, so that name and value can't
// drift apart. It relies on variables called d, a and b where it is used. In
// mergedDaysDifferences, days becomes d.check("days", a.days, b.days) and is reported as
// "mergedCardData.merged.days".
#define DDD_CHECK_MEMBER(member) d.check(#member, a.member, b.member)

std::vector<std::string> mergedDaysDifferences(const MergedDays& a, const MergedDays& b) {
    // The bound names aren't used. They only fix the number of members at three: a fourth stops
    // the build here, as a reminder to add its check below.
    [[maybe_unused]] const auto& [m1, m2, m3] = a;
    Differences d("mergedCardData.merged.");
    DDD_CHECK_MEMBER(days);
    DDD_CHECK_MEMBER(dayConflicts);
    DDD_CHECK_MEMBER(lastDayOnly);
    return d.take();
}

std::vector<std::string> mergedCardDifferences(const MergedCardData& a, const MergedCardData& b) {
    // The 28 names match the 27 checks below plus the separate call for merged. Keep the two in
    // step when a member is added.
    [[maybe_unused]] const auto& [m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15,
                                  m16, m17, m18, m19, m20, m21, m22, m23, m24, m25, m26, m27, m28] =
        a;
    Differences d("mergedCardData.");
    DDD_CHECK_MEMBER(driverIdentification);
    DDD_CHECK_MEMBER(cardNation);
    DDD_CHECK_MEMBER(cardNumber);
    DDD_CHECK_MEMBER(authorityCodePage);
    DDD_CHECK_MEMBER(authorityName);
    DDD_CHECK_MEMBER(cardIssueDate);
    DDD_CHECK_MEMBER(cardValidityBegin);
    DDD_CHECK_MEMBER(cardExpiryDate);
    DDD_CHECK_MEMBER(surnameCodePage);
    DDD_CHECK_MEMBER(surname);
    DDD_CHECK_MEMBER(firstNamesCodePage);
    DDD_CHECK_MEMBER(firstNames);
    DDD_CHECK_MEMBER(birthYear);
    DDD_CHECK_MEMBER(birthMonth);
    DDD_CHECK_MEMBER(birthDay);
    DDD_CHECK_MEMBER(birthDateValid);
    DDD_CHECK_MEMBER(birthDatePlausible);
    DDD_CHECK_MEMBER(preferredLanguage);
    DDD_CHECK_MEMBER(licenceNumber);
    DDD_CHECK_MEMBER(filesGiven);
    // merged is taken apart by its own function, so the result names the inner member that differs
    // and not just the whole. Its names stand at this place in the list.
    d.add(mergedDaysDifferences(a.merged, b.merged));
    DDD_CHECK_MEMBER(spans);
    DDD_CHECK_MEMBER(vehicleUses);
    DDD_CHECK_MEMBER(places);
    DDD_CHECK_MEMBER(events);
    DDD_CHECK_MEMBER(faults);
    DDD_CHECK_MEMBER(controls);
    DDD_CHECK_MEMBER(specificConditions);
    return d.take();
}

}  // namespace

// Gives an empty list when the models are equal. The 55 names bound below stand for the 54 checks
// and the separate call for mergedCardData.
std::vector<std::string> modelDifferences(const ReportModel& a, const ReportModel& b) {
    [[maybe_unused]] const auto& [m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15,
                                  m16, m17, m18, m19, m20, m21, m22, m23, m24, m25, m26, m27, m28,
                                  m29, m30, m31, m32, m33, m34, m35, m36, m37, m38, m39, m40, m41,
                                  m42, m43, m44, m45, m46, m47, m48, m49, m50, m51, m52, m53, m54, m55] = a;
    // Members of the model itself are reported by their plain name, which keeps "vehicleUses"
    // apart from "mergedCardData.vehicleUses".
    Differences d("");
    DDD_CHECK_MEMBER(ok);
    DDD_CHECK_MEMBER(error);
    DDD_CHECK_MEMBER(ruleSet);
    DDD_CHECK_MEMBER(driver);
    DDD_CHECK_MEMBER(card);
    DDD_CHECK_MEMBER(nation);
    DDD_CHECK_MEMBER(birthDate);
    DDD_CHECK_MEMBER(preferredLanguage);
    DDD_CHECK_MEMBER(licenceNumber);
    DDD_CHECK_MEMBER(filesMerged);
    DDD_CHECK_MEMBER(hasScanFacts);
    DDD_CHECK_MEMBER(scanFolder);
    DDD_CHECK_MEMBER(groupResolved);
    DDD_CHECK_MEMBER(scanFoldersUnreadable);
    DDD_CHECK_MEMBER(scanUnreadableFolders);
    DDD_CHECK_MEMBER(scanFoldersForeign);
    DDD_CHECK_MEMBER(scanFilesUnreadable);
    DDD_CHECK_MEMBER(scanNamesNotText);
    DDD_CHECK_MEMBER(scanFilesNotDownloaded);
    DDD_CHECK_MEMBER(scanWholeDisk);
    DDD_CHECK_MEMBER(scanCancelled);
    DDD_CHECK_MEMBER(scanCutShort);
    DDD_CHECK_MEMBER(scanCutShortAt);
    DDD_CHECK_MEMBER(sources);
    DDD_CHECK_MEMBER(unreadableFiles);
    DDD_CHECK_MEMBER(verification);
    DDD_CHECK_MEMBER(shifts);
    DDD_CHECK_MEMBER(commonFindings);
    DDD_CHECK_MEMBER(legalViolations);
    DDD_CHECK_MEMBER(violationDetails);
    DDD_CHECK_MEMBER(averagingWindows);
    DDD_CHECK_MEMBER(averagingMode);
    DDD_CHECK_MEMBER(forecasts);
    DDD_CHECK_MEMBER(activities);
    DDD_CHECK_MEMBER(coverageGaps);
    DDD_CHECK_MEMBER(nightCountry);
    DDD_CHECK_MEMBER(nightRegion);
    DDD_CHECK_MEMBER(nightEmployment);
    DDD_CHECK_MEMBER(nightTransport);
    DDD_CHECK_MEMBER(nightBlockStart);
    DDD_CHECK_MEMBER(nightBlockMinutes);
    DDD_CHECK_MEMBER(driverListed);
    DDD_CHECK_MEMBER(nightAgreedStart);
    DDD_CHECK_MEMBER(nightAgreedMinutes);
    DDD_CHECK_MEMBER(nightAgreedTrigger);
    DDD_CHECK_MEMBER(nightAgreedLimit);
    DDD_CHECK_MEMBER(nationalNightRules);
    DDD_CHECK_MEMBER(germanNightYears);
    DDD_CHECK_MEMBER(nightNotCheckable);
    DDD_CHECK_MEMBER(employmentOfDriver);
    DDD_CHECK_MEMBER(transportOfDriver);
    // Adds the names found two levels down as well, since mergedCardDifferences has already taken
    // in those of merged.
    d.add(mergedCardDifferences(a.mergedCardData, b.mergedCardData));
    DDD_CHECK_MEMBER(vehicleUses);
    DDD_CHECK_MEMBER(viewFrom);
    DDD_CHECK_MEMBER(viewTo);
    return d.take();
}

#undef DDD_CHECK_MEMBER

}  // namespace ddd::testing
