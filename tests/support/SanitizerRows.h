#pragma once

// The rows of a table of cases that this build runs. Under the sanitizers a case takes ten to
// fifty times its release time; where the rows of a table repeat one check over more sizes,
// positions or kinds of filler, the sanitizer build runs the rows named for it, chosen so that
// every kind of fault the table makes is still made, and the release build runs them all.

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "tests/support/Waits.h"

namespace ddd::testing {

// `all` in the release build; in the sanitizer build `sanitizerRows`, which must be rows of `all`,
// so that a row taken out of the table is not left running under the sanitizers alone.
template <class Row>
std::vector<Row> rowsOfThisBuild(const std::vector<Row>& all, const std::vector<Row>& sanitizerRows) {
    for (const Row& row : sanitizerRows) {
        if (std::find(all.begin(), all.end(), row) == all.end())
            throw std::invalid_argument("a row the sanitizer build runs is not a row of the table");
    }
    return kSanitizerBuild ? sanitizerRows : all;
}

}  // namespace ddd::testing
