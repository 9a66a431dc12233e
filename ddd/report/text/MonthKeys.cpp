/*
 * Filters texts down to the well-formed month keys by checking length, separator, digits and month
 * range, then orders them and drops repeats.
 */
#include "ddd/report/text/MonthKeys.h"

#include <algorithm>

namespace ddd::report {

namespace {

bool isMonthKey(const std::string& text) {
    if (text.size() != 7 || text[4] != '/') return false;
    for (std::size_t i = 0; i < 7; ++i) {
        if (i != 4 && (text[i] < '0' || text[i] > '9')) return false;
    }
    const int month = (text[5] - '0') * 10 + (text[6] - '0');
    return month >= 1 && month <= 12;
}

}  // namespace

std::vector<std::string> monthKeysOf(const std::vector<std::string>& texts) {
    std::vector<std::string> keys;
    for (const std::string& text : texts) {
        if (isMonthKey(text)) keys.push_back(text);
    }
    std::sort(keys.begin(), keys.end());
    // The sort has to come first, because std::unique removes only neighbouring repeats.
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    return keys;
}

}  // namespace ddd::report
