/*
 * Walks the text of a JSON array element by element and returns the n-th string in it, counting
 * from 0.
 */
#include "ddd/app/PageArgs.h"

#include "ddd/app/engine/JsonScan.h"

namespace ddd::app {

std::string pageStringArg(std::string_view params, std::size_t n) {
    std::size_t pos = params.find('[');
    if (pos == std::string_view::npos) return {};
    ++pos;
    std::size_t seen = 0;
    while (pos < params.size()) {
        while (pos < params.size() && (params[pos] == ' ' || params[pos] == ',' || params[pos] == '\n' ||
                                       params[pos] == '\t' || params[pos] == '\r')) {
            ++pos;
        }
        if (pos >= params.size() || params[pos] == ']') return {};
        const std::size_t start = pos;
        if (!engine::skipJsonValue(params, pos)) return {};
        if (auto text = engine::jsonStringValue(params.substr(start, pos - start))) {
            // Only strings advance the count: for [1,"a","b"] and n = 1 the number is skipped, "a"
            // raises seen to 1 and "b" is returned.
            if (seen++ == n) return *text;
        }
    }
    return {};
}

}  // namespace ddd::app
