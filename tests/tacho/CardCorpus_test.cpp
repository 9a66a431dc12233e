// Every real card download of the corpus parses, and its holder, card number and activity days
// agree with a reference parser's output (compared through hashes, never in the clear).

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>

#include "ddd/tacho/CardDownload.h"
#include "tests/support/Corpus.h"

namespace ddd {
namespace {

std::uint64_t fnv1a(std::string_view text) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char c : text) h = (h ^ c) * 0x100000001b3ull;
    return h;
}

std::vector<std::uint8_t> readAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

constexpr std::size_t kNoBlock = SIZE_MAX;

struct Expected {
    std::uint64_t cardNumber, surname, firstNames;
    std::size_t gen1Days;
    std::int64_t gen1First, gen1Last;
    std::size_t gen2Days;  // SIZE_MAX: no second-generation block
};

// Keyed by the hash of the file's bytes; values from the reference parser's output.
const std::map<std::uint64_t, Expected>& expectedByFile() {
    static const std::map<std::uint64_t, Expected> table = {
        {0x2bcce87296751d8eull,
         {0x7d0827f6fcda1357ull, 0x2219ed1cd480880aull, 0xaa26e7b16d948bfdull, 227, 1643328000,
          1682640000, kNoBlock}},
        // The reference parser counts 42 second-generation days here, although both generations
        // carry the same activity bytes; the 315 days of the first generation hold for both.
        {0x6dfe44971f133a33ull,
         {0x652b03a29735d7daull, 0x06d2b937f80f6568ull, 0xbff2feb96cb6d5edull, 315, 1745020800,
          1772150400, 315}},
        {0xad739ff664fb1a7full,
         {0xd8fca277909c030cull, 0xd838d5c47e9bd6b1ull, 0xabc7aa44e61cd818ull, 46, 1428364800,
          1452556800, kNoBlock}},
    };
    return table;
}

TEST(CardCorpus, EveryCardDownloadParses) {
    const auto files = testing::corpusFiles({".ddd", ".tgd"});
    if (files.empty()) GTEST_SKIP() << "DDD_TEST_CORPUS not set";
    std::size_t cards = 0, checked = 0;
    for (const auto& path : files) {
        const auto bytes = readAll(path);
        if (bytes.empty() || bytes[0] == 0x76) continue;  // vehicle-unit downloads
        ++cards;
        SCOPED_TRACE(path.filename().string().substr(0, 4));
        auto result = parseCardDownload(bytes);
        ASSERT_TRUE(std::holds_alternative<DriverCardFile>(result))
            << std::get<ParseError>(result).message;
        const auto& card = std::get<DriverCardFile>(result);
        ASSERT_TRUE(card.gen1);
        const auto& g1 = *card.gen1;
        ASSERT_TRUE(g1.identification && g1.driverActivityData);
        const auto& days = g1.driverActivityData->days;
        const auto it = expectedByFile().find(
            fnv1a({reinterpret_cast<const char*>(bytes.data()), bytes.size()}));
        if (it == expectedByFile().end()) continue;  // no reference values for this file
        const Expected& e = it->second;
        EXPECT_EQ(fnv1a(cardNumberText(g1.identification->cardNumber)), e.cardNumber);
        EXPECT_EQ(fnv1a(g1.identification->surname.text), e.surname);
        EXPECT_EQ(fnv1a(g1.identification->firstNames.text), e.firstNames);
        ASSERT_EQ(days.size(), e.gen1Days);
        EXPECT_EQ(days.front().dayStart, e.gen1First);
        EXPECT_EQ(days.back().dayStart, e.gen1Last);
        EXPECT_TRUE(g1.problems.empty());
        if (e.gen2Days == kNoBlock) {
            EXPECT_FALSE(card.gen2);
        } else {
            ASSERT_TRUE(card.gen2 && card.gen2->driverActivityData && card.gen2->identification);
            EXPECT_EQ(card.gen2->driverActivityData->days.size(), e.gen2Days);
            EXPECT_EQ(card.gen2->identification->cardNumber, g1.identification->cardNumber);
            EXPECT_TRUE(card.gen2->problems.empty());
        }
        ++checked;
    }
    EXPECT_GE(cards, 3u);
    EXPECT_EQ(checked, expectedByFile().size());
}

}  // namespace
}  // namespace ddd
