/*
 * Writes small card files, and some that are no cards, into a temporary directory and runs the
 * batch loaders over them. The parallel loader must return cards in input order, each tied to its
 * own buffer, whatever the number of threads. The variant that parses each content once must still
 * reach every copy, and a download read again must match the key kept from its lot. The sequential
 * loader and the parse cache are checked for what they report and keep on failure.
 */
#include "ddd/tacho/CardBatch.h"

#include <gtest/gtest.h>

#include "ddd/common/FileRead.h"
#include "ddd/tacho/CardParseOnce.h"
#include "tests/support/CardWriter.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

namespace ddd {
namespace {

using testing::Bytes;

// The view does not own the bytes, so a temporary passed in lasts just until the end of the
// statement that writes it.
std::string_view text(const Bytes& b) {
    return {reinterpret_cast<const char*>(b.data()), b.size()};
}

// The cards differ in the surname alone. Surnames of equal length give files of equal size, which
// later tests depend on.
Bytes cardWithSurname(const std::string& surname) {
    testing::DriverCardSpec spec;
    spec.identification.surname = surname;
    return testing::driverCardDownload(spec);
}

// Reads gen1 and the identification without a check, so it is meant for cards that have both.
std::string surnameOf(const DriverCardFile& card) {
    return card.gen1->identification->surname.text;
}

// The directory is declared first because members are initialised in order and the paths after it
// write into it. The path named missing is never created.
struct BatchFixture : ::testing::Test {
    testing::TempDir dir;
    std::filesystem::path a = dir.write("a.ddd", text(cardWithSurname("Alpha")));
    std::filesystem::path c = dir.write("c.ddd", text(cardWithSurname("Gamma")));
    std::filesystem::path missing = dir.path() / "missing.ddd";
    std::filesystem::path empty = dir.write("empty.ddd", "");
    // The explicit length keeps the zero bytes; without it the string would end after the first
    // two.
    std::filesystem::path vu = dir.write("vu.ddd", std::string("\x76\x01\x00\x00\x00", 5));
};

TEST_F(BatchFixture, ParsesInParallelAndKeepsInputOrder) {
    for (const char* threads : {"1", "4"}) {
        testing::ScopedEnv env("DDD_MAX_THREADS", threads);
        // The three inputs without a card are left out, while the repeated path stays as two
        // separate results.
        const ParsedDriverFiles parsed = parseDriverFiles({a, missing, vu, c, empty, a});
        ASSERT_EQ(parsed.paths, (std::vector<std::filesystem::path>{a, c, a}));
        ASSERT_EQ(parsed.buffers.size(), 3u);
        ASSERT_EQ(parsed.files.size(), 3u);
        EXPECT_EQ(surnameOf(*parsed.files[0]), "Alpha");
        EXPECT_EQ(surnameOf(*parsed.files[1]), "Gamma");
        EXPECT_EQ(surnameOf(*parsed.files[2]), "Alpha");
        // The first record's value starts 5 bytes into the file, behind the record header. Cards
        // hold pointers, so the buffers must live as long as the cards are used.
        for (std::size_t i = 0; i < 3; ++i)  // every card points into its own buffer
            EXPECT_EQ(parsed.files[i]->records.front().value, parsed.buffers[i].data() + 5);
    }
    EXPECT_TRUE(parseDriverFiles({}).files.empty());
}

TEST_F(BatchFixture, KeepsEveryCardWithItsOwnPathAndBufferWhateverWorkerTookIt) {
    // Files of very different cost, so that the workers finish them out of order.
    const Bytes full = testing::fullGen2DriverCard();
    const auto big = dir.write("big.ddd", text(full));
    const std::size_t smallSize = std::filesystem::file_size(a);
    std::vector<std::filesystem::path> input, expected;
    for (int i = 0; i < 40; ++i) {
        // Indexes 0 to 4 give big, a, c, vu, c. Of the 40 inputs 8 are vu, which leaves 32
        // expected cards.
        const std::filesystem::path& p = i % 5 == 0 ? big : i % 5 == 3 ? vu : i % 2 ? a : c;
        input.push_back(p);
        if (p != vu) expected.push_back(p);
    }
    testing::ScopedEnv env("DDD_MAX_THREADS", "3");
    const ParsedDriverFiles parsed = parseDriverFiles(input);
    ASSERT_EQ(parsed.paths, expected);
    ASSERT_EQ(parsed.files.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const bool isBig = expected[i] == big;
        EXPECT_EQ(parsed.buffers[i].size(), isBig ? full.size() : smallSize);
        EXPECT_EQ(parsed.files[i]->gen2.has_value(), isBig);
        if (!isBig) {
            EXPECT_EQ(surnameOf(*parsed.files[i]), expected[i] == a ? "Alpha" : "Gamma");
        }
        // The last record has to end exactly where its own buffer ends, so a card paired with
        // another file's buffer would fail here.
        EXPECT_EQ(parsed.files[i]->records.back().value + parsed.files[i]->records.back().length,
                  parsed.buffers[i].data() + parsed.buffers[i].size());
    }
}

// Copies on other paths of one content are held once; every copy keeps its path and reaches the
// card of its content in request order, in the lot of its first read as in later ones. Equal
// files that are no card download stay out.
TEST_F(BatchFixture, HoldsEachContentOnceAndListsEveryCopy) {
    std::vector<std::filesystem::path> input, cards;
    // Of 300 files 100 hold Alpha, 100 Gamma, and the rest are split between vu content and empty
    // files, so 200 paths lead to just two cards.
    for (int i = 0; i < 300; ++i) {
        const std::string n = std::to_string(i);
        const std::filesystem::path copy =
            i % 3 == 0   ? dir.write("a" + n + ".ddd", text(cardWithSurname("Alpha")))
            : i % 3 == 1 ? dir.write("c" + n + ".ddd", text(cardWithSurname("Gamma")))
            : i % 2      ? dir.write("v" + n + ".ddd", std::string("\x76\x01\x00\x00\x00", 5))
                         : dir.write("e" + n + ".ddd", "");
        input.push_back(copy);
        if (i % 3 != 2) cards.push_back(copy);
    }
    input.push_back(missing);
    for (const char* threads : {"1", "4"}) {
        testing::ScopedEnv env("DDD_MAX_THREADS", threads);
        const ParsedDriverFiles parsed = parseDriverFilesOnce(input);
        ASSERT_EQ(parsed.files.size(), 2u);
        EXPECT_TRUE(parsed.buffers.empty());
        EXPECT_EQ(parsed.verdicts.size(), 2u);
        // Each of the 200 card paths has to be accounted for, either in paths or as a copy that
        // refers to one of them by index.
        EXPECT_EQ(parsed.paths.size() + parsed.copies.size(), cards.size());
        for (const SameContentCopy& copy : parsed.copies) {
            ASSERT_LT(copy.of, parsed.paths.size());
            EXPECT_EQ(readFileOrEmpty(copy.path.string()), readFileOrEmpty(parsed.paths[copy.of].string()))
                << copy.path;
        }
        const CardsInOrder inOrder = cardsInRequestOrder(input, parsed);
        ASSERT_EQ(inOrder.paths, cards);
        for (std::size_t i = 0; i < cards.size(); ++i) {
            // The first letter of the file name was chosen by content above, so it tells which
            // surname to expect.
            const bool alpha = cards[i].filename().string().front() == 'a';
            EXPECT_EQ(surnameOf(*inOrder.cards[i]), alpha ? "Alpha" : "Gamma") << cards[i];
        }
    }
    EXPECT_TRUE(parseDriverFilesOnce({}).files.empty());
}

// A lot's download read again is the one the lot parsed, while its file still holds those bytes;
// a file rewritten, gone or holding no card download gives none.
TEST_F(BatchFixture, ParsesADownloadOfALotAgainOnlyWhileItsContentIsThatOne) {
    const std::vector<std::filesystem::path> input = {vu, a, c};
    std::vector<std::pair<std::filesystem::path, ContentKey>> kept;
    parseDriverFilesInLots(input, 2, [&](ParsedLot& lot) {
        EXPECT_EQ(lot.contents.size(), lot.cards.size());
        // Positions refer to the whole request. As vu takes position 0 without giving a card, the
        // first card kept belongs to position 1, which is a.
        for (std::size_t k = 0; k < lot.cards.size(); ++k) kept.emplace_back(input[lot.positions[k]], lot.contents[k]);
        return true;
    });
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_NE(kept[0].second, kept[1].second);
    const std::unique_ptr<DriverCardFile> again = parseDriverFileAgain(a, kept[0].second);
    ASSERT_TRUE(again);
    EXPECT_EQ(surnameOf(*again), "Alpha");
    // Records point into the bytes of a file, and no buffer is handed out here, so the card comes
    // without them.
    EXPECT_TRUE(again->records.empty());
    // Files a and c have the same size, so the size alone cannot tell them apart.
    EXPECT_FALSE(parseDriverFileAgain(c, kept[0].second)) << "other bytes";
    EXPECT_FALSE(parseDriverFileAgain(missing, kept[0].second));
    ContentKey ofVu = kept[0].second;
    // The key gets the size of vu, so that a comparison of sizes would not be enough to turn the
    // file down.
    ofVu.size = std::filesystem::file_size(vu);
    EXPECT_FALSE(parseDriverFileAgain(vu, ofVu));
    dir.write("a.ddd", text(cardWithSurname("Alphb")));
    EXPECT_FALSE(parseDriverFileAgain(a, kept[0].second)) << "rewritten with as many bytes";
}

TEST_F(BatchFixture, LoadsSequentiallyAndReportsTheFirstProblem) {
    std::vector<Bytes> buffers(1, Bytes{1, 2, 3});  // a caller's earlier buffer stays
    std::string error;
    const auto cards = loadDriverCardFiles({a.string(), vu.string(), missing.string(), c.string()},
                                           buffers, error);
    ASSERT_EQ(cards.size(), 2u);
    // One earlier buffer and one for each of the two cards; the two failed files leave none. The
    // second card therefore belongs to buffers[2].
    ASSERT_EQ(buffers.size(), 3u);
    EXPECT_EQ(surnameOf(cards[1]), "Gamma");
    EXPECT_EQ(cards[1].records.front().value, buffers[2].data() + 5);
    // The file vu comes before the missing one in the request, so its message is the one kept.
    EXPECT_EQ(error, vu.string() + ": no tachograph application data in container");

    std::string kept = "earlier";
    // An error text that is already set is not overwritten by a later problem.
    loadDriverCardFiles({empty.string()}, buffers, kept);
    EXPECT_EQ(kept, "earlier");
    std::string unreadable;
    loadDriverCardFiles({empty.string(), missing.string()}, buffers, unreadable);
    // An empty file is reported as unreadable, and the missing one after it does not replace that
    // message.
    EXPECT_EQ(unreadable, "cannot read file: " + empty.string());
    std::string none;
    EXPECT_TRUE(loadDriverCardFiles({}, buffers, none).empty());
    EXPECT_EQ(buffers.size(), 3u);
}

TEST(CardParseOnce, ParsesOnFirstUseOnly) {
    const Bytes card = cardWithSurname("Once");
    std::optional<CardParseResult> cache;
    CardParseOnce once(cache, card);
    EXPECT_FALSE(cache);
    const CardParseResult& first = once();
    // Equal addresses show that the second call returns the stored result instead of parsing
    // again.
    EXPECT_EQ(&first, &once());
    EXPECT_EQ(surnameOf(std::get<DriverCardFile>(first)), "Once");

    const Bytes empty;
    std::optional<CardParseResult> failed;
    CardParseOnce none(failed, empty);
    EXPECT_EQ(std::get<ParseError>(none()).message, "empty file");
    // A failure is stored in the caller's optional just as a card is, so it is not tried again
    // either.
    EXPECT_EQ(&none(), &*failed);
}

}  // namespace
}  // namespace ddd
