// The interner of an index's texts: one handle identity per distinct text, across the growth of
// its table, and handles that outlive it.
#include "ddd/finder/SharedText.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace ddd::finder {
namespace {

// A text met again, however many texts came between, has the identity it got first; texts that
// differ in one byte, or by being a prefix, stay apart; the empty text is no handle.
TEST(TextInterner, EachDistinctTextHasOneIdentityAcrossGrowth) {
    const auto textOf = [](int i) { return i % 7 == 0 ? std::string(static_cast<std::size_t>(i % 5 + 1), 'x')
                                                      : "WDB" + std::to_string(i); };
    constexpr int kTexts = 5000;
    std::vector<SharedText> first;
    std::vector<SharedText> kept;
    {
        TextInterner interner;
        for (int i = 0; i < kTexts; ++i) {
            first.push_back(interner.intern(textOf(i)));
            EXPECT_EQ(interner.intern(textOf(i)).identity(), first.back().identity()) << i;
            EXPECT_EQ(interner.intern(textOf(i / 3)).identity(), first[static_cast<std::size_t>(i / 3)].identity()) << i;
        }
        for (int i = 0; i < kTexts; ++i)
            EXPECT_EQ(interner.intern(textOf(i)).identity(), first[static_cast<std::size_t>(i)].identity()) << i;
        EXPECT_TRUE(interner.intern("").empty());
        kept.push_back(interner.intern("kept after the interner"));
    }
    std::set<std::string> distinct;
    std::set<const void*> identities;
    for (int i = 0; i < kTexts; ++i) {
        distinct.insert(textOf(i));
        identities.insert(first[static_cast<std::size_t>(i)].identity());
        EXPECT_EQ(first[static_cast<std::size_t>(i)].str(), textOf(i)) << i;
    }
    EXPECT_EQ(identities.size(), distinct.size());
    EXPECT_EQ(kept.front().str(), "kept after the interner");
}

}  // namespace
}  // namespace ddd::finder
