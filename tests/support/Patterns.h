#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

// Regular expressions (ECMAScript, as std::regex reads them) for the tests, compiled in the test
// support library alone: std::regex's templates cost each unit that instantiates them about 3 CPU s
// of gcc and 4 of the sanitizer build's clang, where this header costs nothing. On std::string, as
// the page harness's own searches, so the library instantiates one set of them.

namespace ddd::testing {

class Pattern {
  public:
    // Implicit, so a pattern can be written at the call as a literal.
    Pattern(const char* expression);
    Pattern(const std::string& expression);

    struct Compiled;
    const Compiled& compiled() const { return *compiled_; }

  private:
    std::shared_ptr<const Compiled> compiled_;
};

// The match and its groups (an unmatched group as ""), whole text first.
using Groups = std::vector<std::string>;

// The groups when the pattern matches the whole text.
std::optional<Groups> matchWhole(const std::string& text, const Pattern& pattern);
// The groups of the first match anywhere in the text.
std::optional<Groups> findFirst(const std::string& text, const Pattern& pattern);
// The groups of every match, in order.
std::vector<Groups> findAll(const std::string& text, const Pattern& pattern);
// The text with every match replaced by the replacement ("$1" names a group).
std::string replaceAll(const std::string& text, const Pattern& pattern,
                       const std::string& replacement);

}  // namespace ddd::testing
