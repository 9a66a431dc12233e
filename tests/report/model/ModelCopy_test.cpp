// Copies of a built driver model: equal member for member, independent of the source down to the
// nested lists, and intact after the source is gone.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ddd/report/model/PeriodViews.h"
#include "tests/report/model/BuiltModel.h"
#include "tests/support/ModelCompare.h"

namespace ddd::report {
namespace {

using Names = std::vector<std::string>;

// Returns the first detail that has rests, or null. The pointer leads into m, so m must outlive it
// and a temporary must not be passed.
const ViolationDetail* detailWithRests(const ReportModel& m) {
    for (const ViolationDetail& d : m.violationDetails) {
        if (!d.rests.empty()) return &d;
    }
    return nullptr;
}

// The checks before the copy matter as much as the comparison: two empty lists compare equal, so a
// list that the copy loses would go unnoticed if the built model had nothing in it.
TEST(ModelCopy, EqualsTheSourceMemberForMember) {
    const ReportModel model = testing::builtDriverModel();
    ASSERT_TRUE(model.ok) << model.error;
    // Every list the copy must carry holds something.
    EXPECT_FALSE(model.shifts.empty());
    EXPECT_FALSE(model.commonFindings.empty());
    EXPECT_FALSE(model.legalViolations.empty());
    EXPECT_NE(detailWithRests(model), nullptr);
    EXPECT_FALSE(model.forecasts.empty());
    EXPECT_FALSE(model.activities.empty());
    EXPECT_FALSE(model.nationalNightRules.empty());
    EXPECT_FALSE(model.vehicleUses.empty());
    const MergedCardData& card = model.mergedCardData;
    EXPECT_FALSE(card.surname.empty());
    EXPECT_FALSE(card.merged.days.empty());
    // Fatal, unlike its neighbours, because front() on an empty list is undefined.
    ASSERT_FALSE(card.merged.dayConflicts.empty());
    EXPECT_FALSE(card.merged.dayConflicts.front().variants.empty());
    EXPECT_FALSE(card.spans.empty());
    EXPECT_FALSE(card.places.empty());
    EXPECT_FALSE(card.events.empty());
    EXPECT_FALSE(card.faults.empty());
    EXPECT_FALSE(card.controls.empty());
    EXPECT_FALSE(card.specificConditions.empty());

    const ReportModel copy = model;  // NOLINT(performance-unnecessary-copy-initialization)
    // modelDifferences() names the members that differ, so an empty list means equal and a failure
    // prints which member was lost.
    EXPECT_EQ(testing::modelDifferences(copy, model), Names{});
    // The whole-period views are complete copies as well.
    for (const char* key : {"", "all", "__all__"}) {
        EXPECT_EQ(testing::modelDifferences(sliceModelByKey(model, key), model), Names{}) << key;
    }
    // A range whose end is not after its start selects no period, and the whole model comes back.
    EXPECT_EQ(testing::modelDifferences(sliceModelByRange(model, {5, 5}), model), Names{});
}

TEST(ModelCopy, ChangingTheCopyLeavesTheSourceAlone) {
    const ReportModel model = testing::builtDriverModel();
    ASSERT_TRUE(model.ok) << model.error;
    // Taken before any change, as the reference for the source; comparing the source only with the
    // changed copy could not tell which of the two had moved.
    const ReportModel before = model;
    ReportModel copy = model;
    copy.driver += " jun.";
    copy.scanFolder.clear();
    copy.shifts.front().vehicles += " / X";
    copy.legalViolations.front().rule += ".x";
    // Two levels down: a copy that shared the inner rests with its source would change both here.
    for (ViolationDetail& d : copy.violationDetails) {
        if (!d.rests.empty()) d.rests.front().kind += "x";
    }
    copy.activities.pop_back();
    copy.nationalNightRules.front().from += 1;
    MergedCardData& card = copy.mergedCardData;
    card.surname += "x";
    card.merged.days.front().changes.push_back(0);
    card.merged.dayConflicts.front().variants.front().holders.push_back("x");
    card.spans.front().end += 60;
    card.events.front().vehicle.number += "x";
    card.faults.clear();
    card.controls.front().controlVehicle.number += "x";
    copy.vehicleUses.front().registrationNumber += "x";

    EXPECT_EQ(testing::modelDifferences(model, before), Names{});
    // Exactly the members touched above, in the order in which the comparison reports them. Each
    // name comes once, however many entries differ. A new change to the copy needs its name at the
    // right place in this list.
    EXPECT_EQ(testing::modelDifferences(copy, model),
              (Names{"driver", "scanFolder", "shifts", "legalViolations", "violationDetails",
                     "activities", "nationalNightRules", "mergedCardData.surname",
                     "mergedCardData.merged.days", "mergedCardData.merged.dayConflicts",
                     "mergedCardData.spans", "mergedCardData.events", "mergedCardData.faults",
                     "mergedCardData.controls", "vehicleUses"}));
}

TEST(ModelCopy, OutlivesItsSource) {
    // On the heap, so that reset() really ends the source's lifetime while the copy is still in
    // use.
    auto source = std::make_unique<ReportModel>(testing::builtDriverModel());
    ASSERT_TRUE(source->ok) << source->error;
    const ReportModel before = *source;
    const ReportModel copy(*source);
    source.reset();
    EXPECT_EQ(testing::modelDifferences(copy, before), Names{});
    const ViolationDetail* detail = detailWithRests(copy);
    ASSERT_NE(detail, nullptr);
    // Dereferencing the second result is sound because the copy was just found equal to before,
    // which therefore has a detail with rests too.
    EXPECT_EQ(detail->rests, detailWithRests(before)->rests);
}

TEST(ModelCopy, FailedModelsAndViewBoundsAreKept) {
    // ok is left at its default, which must be false for a model that was never built.
    ReportModel failed;
    failed.error = "no card files";
    failed.driver = "Max Muster";
    const ReportModel copy = failed;  // NOLINT(performance-unnecessary-copy-initialization)
    EXPECT_FALSE(copy.ok);
    EXPECT_EQ(copy.error, "no card files");
    EXPECT_EQ(testing::modelDifferences(copy, failed), Names{});

    // A whole-period view of a month view still carries the month's bounds.
    const ReportModel april = sliceModelByKey(testing::builtDriverModel(), "2024/04");
    // Without real bounds in the month view the comparisons below would hold for 0 and 0 as well.
    ASSERT_LT(april.viewFrom, april.viewTo);
    const ReportModel whole = sliceModelByKey(april, "all");
    EXPECT_EQ(whole.viewFrom, april.viewFrom);
    EXPECT_EQ(whole.viewTo, april.viewTo);
    EXPECT_EQ(testing::modelDifferences(whole, april), Names{});
}

}  // namespace
}  // namespace ddd::report
