#pragma once

// Figures of a benchmark measured at two sizes in one run: the larger's ratios to the smaller,
// printed beside its goal; and the median of repeated timings.

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace ddd::bench {

// The median of the values; 0 without any.
inline double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// Keeps each size's figures (one object per benchmark, its sizes run smaller first).
class TwoSizes {
  public:
    // Keeps this size's figures; at a larger size, the ratio of the sizes as "size_ratio" and
    // each figure's ratio to the smallest size's as "<name>_ratio".
    void report(benchmark::State& state, int size, const std::map<std::string, double>& now) {
        figures_[size] = now;
        const auto& [smallest, before] = *figures_.begin();
        if (smallest >= size) return;
        state.counters["size_ratio"] = static_cast<double>(size) / smallest;
        for (const auto& [name, value] : now) {
            const auto at = before.find(name);
            if (at != before.end() && at->second > 0) state.counters[name + "_ratio"] = value / at->second;
        }
    }

  private:
    std::map<int, std::map<std::string, double>> figures_;
};

}  // namespace ddd::bench
