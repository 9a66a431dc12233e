/*
 * Compiles an expression once, when a Pattern is constructed, and runs the match functions against
 * that compiled form. Copies of a Pattern share it through the shared_ptr, and an expression
 * std::regex rejects throws std::regex_error from the constructor.
 */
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

// Copies each sub-match out, since the smatch only holds iterators into the searched text. Index 0
// is the whole match, so "(a)(b)?" on "a" gives {"a", "a", ""}.
Groups groupsOf(const std::smatch& match) {
    Groups groups;
    groups.reserve(match.size());
    for (const auto& group : match) groups.push_back(group.str());
    return groups;
}

}  // namespace

std::optional<Groups> matchWhole(const std::string& text, const Pattern& pattern) {
    std::smatch match;
    if (!std::regex_match(text.begin(), text.end(), match, pattern.compiled().regex))
        return std::nullopt;
    return groupsOf(match);
}

std::optional<Groups> findFirst(const std::string& text, const Pattern& pattern) {
    std::smatch match;
    if (!std::regex_search(text.begin(), text.end(), match, pattern.compiled().regex))
        return std::nullopt;
    return groupsOf(match);
}

std::vector<Groups> findAll(const std::string& text, const Pattern& pattern) {
    std::vector<Groups> all;
    // The default-constructed end stands for no match left; the iterator itself moves on after an
    // empty match.
    for (std::sregex_iterator it(text.begin(), text.end(), pattern.compiled().regex), end;
         it != end; ++it)
        all.push_back(groupsOf(*it));
    return all;
}

std::string replaceAll(const std::string& text, const Pattern& pattern,
                       const std::string& replacement) {
    std::string replaced;
    std::regex_replace(std::back_inserter(replaced), text.begin(), text.end(),
                       pattern.compiled().regex, replacement);
    return replaced;
}

}  // namespace ddd::testing
