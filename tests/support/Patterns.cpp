#include "tests/support/Patterns.h"

#include <regex>

namespace ddd::testing {

struct Pattern::Compiled {
    std::regex regex;
};

Pattern::Pattern(const char* expression)
    : compiled_(std::make_shared<const Compiled>(Compiled{std::regex(expression)})) {}

Pattern::Pattern(const std::string& expression)
    : compiled_(std::make_shared<const Compiled>(Compiled{std::regex(expression)})) {}

namespace {

Groups groupsOf(const std::cmatch& match) {
    Groups groups;
    groups.reserve(match.size());
    for (const auto& group : match) groups.push_back(group.str());
    return groups;
}

}  // namespace

std::optional<Groups> matchWhole(std::string_view text, const Pattern& pattern) {
    std::cmatch match;
    if (!std::regex_match(text.data(), text.data() + text.size(), match, pattern.compiled().regex))
        return std::nullopt;
    return groupsOf(match);
}

std::optional<Groups> findFirst(std::string_view text, const Pattern& pattern) {
    std::cmatch match;
    if (!std::regex_search(text.data(), text.data() + text.size(), match, pattern.compiled().regex))
        return std::nullopt;
    return groupsOf(match);
}

std::vector<Groups> findAll(std::string_view text, const Pattern& pattern) {
    std::vector<Groups> all;
    for (std::cregex_iterator it(text.data(), text.data() + text.size(), pattern.compiled().regex),
         end;
         it != end; ++it)
        all.push_back(groupsOf(*it));
    return all;
}

std::string replaceAll(std::string_view text, const Pattern& pattern,
                       const std::string& replacement) {
    std::string replaced;
    std::regex_replace(std::back_inserter(replaced), text.begin(), text.end(),
                       pattern.compiled().regex, replacement);
    return replaced;
}

}  // namespace ddd::testing
