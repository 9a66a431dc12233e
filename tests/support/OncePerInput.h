#pragma once

// The result of a check's costly step made once per distinct input. Where the modes of a loop
// (opened at either file, searched in either way) hand the same files to the same step (the
// report, the workbook, the model of those files), the step runs once and every mode asserts on
// its result; a mode that hands other files gets its own. The inputs are compared whole, so a
// change in what a mode hands on is never answered with another mode's result.

#include <deque>
#include <utility>

namespace ddd::testing {

template <class Input, class Result>
class OncePerInput {
  public:
    // The result `make()` gave for an equal input, else the one it gives now (kept).
    template <class Make>
    const Result& operator()(const Input& input, Make&& make) {
        for (const auto& [kept, result] : made_) {
            if (kept == input) return result;
        }
        made_.emplace_back(input, make());
        return made_.back().second;
    }
  private:
    std::deque<std::pair<Input, Result>> made_;
};

}  // namespace ddd::testing
