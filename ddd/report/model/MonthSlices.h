#pragma once

// The periods a driver's model is cut to: one month of the display clock or a time range.
// A slice answers whether an instant belongs to the period, whether a stretch meets it and what
// its bounds are.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ddd/report/timeline/MergedCardData.h"

namespace ddd::report {

struct ReportModel;

class Slice {
  public:
    virtual ~Slice() = default;
    virtual bool contains(std::int64_t t) const = 0;
    // The stretch between a and b, given in either order, meets the period.
    virtual bool overlaps(std::int64_t a, std::int64_t b) const = 0;
    // (from, to) in UTC seconds; (0, 0) when the slice covers nothing.
    virtual std::pair<std::int64_t, std::int64_t> bounds() const = 0;
};

// A month of the display clock, named by its month key ("2024/03").
class MonthSlice final : public Slice {
  public:
    explicit MonthSlice(std::string key);
    bool contains(std::int64_t t) const override;
    bool overlaps(std::int64_t a, std::int64_t b) const override;
    std::pair<std::int64_t, std::int64_t> bounds() const override;

  private:
    std::string key_;
    // The month's instants [from_, to_) in the display clock, taken once: comparing instants
    // is what comparing month keys means, without formatting a key per instant. Unused (and the
    // keys compared) for a key that names no month.
    std::int64_t from_ = 0;
    std::int64_t to_ = 0;
};

// The half-open range [from, to).
class RangeSlice final : public Slice {
  public:
    RangeSlice(std::int64_t from, std::int64_t to) : from_(from), to_(to) {}
    bool contains(std::int64_t t) const override { return from_ <= t && t < to_; }
    bool overlaps(std::int64_t a, std::int64_t b) const override {
        return std::min(a, b) < to_ && std::max(a, b) >= from_;
    }
    std::pair<std::int64_t, std::int64_t> bounds() const override { return {from_, to_}; }

  private:
    std::int64_t from_;
    std::int64_t to_;
};

// The vehicle uses of the model (its own list, or the merged card data's when that is empty)
// that the slice takes in: by their own dates, or through a shift of the slice they overlap.
std::vector<VehicleUse> selectVehicleUses(const ReportModel& model, const Slice& slice);

}  // namespace ddd::report
