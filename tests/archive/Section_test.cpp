/*
 * Exercises Section, a store of payloads kept by key and file stat, with a pool of strings and a
 * pool of blobs shared by its entries, and the binary file it saves and loads. A builder given to
 * build fills the pools and returns the payload that refers to them by index. Save drops blobs
 * that no entry refers to and may replace unused strings, while load rejects a file whose name,
 * schema, layout or checksum does not fit and leaves the section empty. Damaged or unusual files
 * are put together by hand and closed with withTrailer, so that the checksum does not reject them
 * before the check under test.
 */
#include "ddd/archive/Section.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "ddd/common/FileRead.h"
#include "tests/support/Hex.h"
#include "tests/support/SourceDir.h"
#include "tests/support/TempDir.h"

namespace ddd::archive {
namespace {

using testing::bytesOfHex;
using testing::hexBytes;

// Eighteen bytes, so the version byte is at offset 18 of a file. It has no trailing space, which
// is why the literals appended to it in GoldenFiles begin with one.
constexpr std::string_view kMagicHex = "51 55 4F 52 56 45 4C 49 4E 2D 41 52 43 48 49 56 45 00";

std::string sectionReadAll(const std::filesystem::path& path) {
    std::string text;
    std::error_code ec;
    // The error code is not looked at, so a failed read shows only when the caller compares the
    // text or its size.
    readFileText(path, text, ec, kNoReadLimit);
    return text;
}

std::string withTrailer(std::string body) {
    // The sum covers the body alone and must be taken before the loop starts to append to it. The
    // lowest byte goes first: a sum of 0x0102 is stored as 02 01 followed by six zero bytes.
    std::uint64_t sum = sectionChecksum(body);
    for (int i = 0; i < 8; ++i, sum >>= 8) body.push_back(static_cast<char>(sum & 0xFF));
    return body;
}

// The refs must already be in the encoded form that encodeBlobRefs gives; left empty, the payload
// carries no reference list at all.
Section::Payload sectionPayload(std::string bytes, std::string refs = {}) {
    return Section::Payload{std::move(bytes), std::move(refs)};
}

TEST(ArchiveSection, PoolsAndLookups) {
    Section s("finder", 2);
    FileStat stat{10, 5, 1, 2};
    std::uint32_t a = 0, again = 0, empty = 0, blob1 = 0, blob2 = 0, blob3 = 0;
    s.build("k", stat, [&](Section::Pools& pools) {
        // Indices count from 0 in order of first use, so "A" gets 0 and the empty string, a text
        // like the others, gets 1. Blobs are numbered on their own: "xy" is 0 both times and "z"
        // is 1.
        a = pools.intern("A");
        again = pools.intern("A");
        empty = pools.intern("");
        blob1 = pools.addBlob("xy");
        blob2 = pools.addBlob("xy");
        blob3 = pools.addBlob("z");
        return sectionPayload("p");
    });
    EXPECT_EQ(a, again);
    EXPECT_EQ(empty, 1u);
    EXPECT_EQ(blob1, blob2);
    EXPECT_NE(blob1, blob3);
    EXPECT_TRUE(s.dirty());
    EXPECT_EQ(s.blobCount(), 2u);

    // Only identity2 differs, so size and times alone must not be enough for get or findFresh to
    // accept an entry. Plain find takes no stat and still returns it.
    FileStat other = stat;
    other.identity2 = 3;
    EXPECT_TRUE(s.get("k", stat));
    EXPECT_FALSE(s.get("k", other));
    {
        const Section::ReadLock lock(s);
        EXPECT_EQ(lock.findFresh("k", other), nullptr);
        ASSERT_NE(lock.find("k"), nullptr);
        EXPECT_EQ(lock.string(0), "A");
        // Both pools hold two items, so index 2 is the first past the end; the lookup gives an
        // empty text there.
        EXPECT_EQ(lock.string(2), "");
        EXPECT_EQ(lock.blob(1), "z");
        EXPECT_EQ(lock.blob(2), "");
    }
    // A builder that throws stores nothing.
    EXPECT_THROW(s.build("t", stat, [](Section::Pools&) -> Section::Payload { throw 1; }), int);
    EXPECT_EQ(s.size(), 1u);
}

TEST(ArchiveSection, EraseAndClearKeepDirtyHonest) {
    Section s("corpus", 1);
    s.build("x", {}, [](Section::Pools& pools) {
        pools.intern("only a pool string");
        return sectionPayload("p");
    });
    // Erasing the entry does not take back the mark that the section has changed, even though no
    // entry is left. Erasing a key that was never there, as below, must not set the mark.
    s.erase("x");
    EXPECT_TRUE(s.dirty());
    Section clean("corpus", 1);
    clean.erase("missing");
    EXPECT_FALSE(clean.dirty());
    // clear with pool strings but no entries leaves it clean.
    clean.build("y", {}, [](Section::Pools& pools) {
        pools.intern("t");
        return sectionPayload("p");
    });
    clean.erase("y");
    clean.clear();
    EXPECT_FALSE(clean.dirty()) << "clear of pool strings without entries changes nothing saved";
    // Unlike the case above, clear removes an entry here, so the section has to count as changed.
    Section withEntry("corpus", 1);
    withEntry.put("a", {}, sectionPayload("p"));
    withEntry.clear();
    EXPECT_TRUE(withEntry.dirty());
    EXPECT_EQ(withEntry.size(), 0u);
}

// A folder covers the keys below it at any depth, but not its own name and not a sibling that
// merely starts with the same letters: "/A" removes "/A/x.ddd" and "/A/sub/y.ddd" but leaves "/A"
// and "/AB/x.ddd". Keys in the seen list stay.
TEST(ArchiveSection, EraseUnseenUnderFolders) {
    Section s("corpus", 1);
    for (const char* key : {"/A/x.ddd", "/AB/x.ddd", "/A", "/A/seen.ddd", "/A/sub/y.ddd"}) {
        s.put(key, {}, sectionPayload("p"));
    }
    s.eraseUnseenUnder({"/A"}, {"/A/seen.ddd"});
    auto keys = s.keys();
    // Sorted here so that the comparison does not depend on the order in which keys() returns
    // them.
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (std::vector<std::string>{"/A", "/A/seen.ddd", "/AB/x.ddd"}));
    // A folder written with a trailing slash works the same way: "/AB/x.ddd" goes and two of the
    // three keys remain.
    s.eraseUnseenUnder({"/AB/"}, {});
    EXPECT_EQ(s.size(), 2u);
}

// Pins the file format byte by byte. If this test fails after a change to the writer, files saved
// earlier may no longer load.
TEST(ArchiveSection, GoldenFiles) {
    testing::TempDir dir;
    Section corpus("corpus", 1);
    ASSERT_TRUE(corpus.save(dir.path() / "corpus.bin"));
    const std::string empty = sectionReadAll(dir.path() / "corpus.bin");
    EXPECT_EQ(empty.size(), 38u);
    // After the magic come the version, the name with its length in front, the schema, and three
    // zero counts for strings, blobs and entries. That makes 30 bytes, and the 8 of the checksum
    // bring the file to 38.
    EXPECT_EQ(hexBytes(empty.substr(0, 30)),
              std::string(kMagicHex) + " 02 06 63 6F 72 70 75 73 01 00 00 00");

    Section sort("sort", 5);
    // Reports string 1 as the only one in use, so save keeps "B" and writes a placeholder for "A".
    // String 0 still takes up a place, otherwise the index of "B" would shift.
    sort.setPoolUse([](const Section::Payload&, const Section::BlobLookup&,
                       std::vector<unsigned>& used) {
        used.push_back(1);
        return true;
    });
    FileStat stat{10, 5, 0, 0};
    stat.changed = 7;  // the change time follows the write time in each entry
    sort.build("k", stat, [](Section::Pools& pools) {
        pools.intern("A");
        pools.intern("B");
        return sectionPayload(bytesOfHex("01 00"));
    });
    ASSERT_TRUE(sort.save(dir.path() / "sort.bin"));
    EXPECT_FALSE(sort.dirty());
    const std::string file = sectionReadAll(dir.path() / "sort.bin");
    ASSERT_EQ(file.size(), 53u);
    // After the header, 02 counts the strings: the three-byte placeholder FF FE 30 and "B". Then
    // come 00 for no blobs, 01 for one entry, and key "k". Its size 10 is stored as 0A, but the
    // two times are stored doubled, 5 as 0A and 7 as 0E. Two zero fields, the two payload bytes
    // with their length, and a zero length for the refs end the entry.
    EXPECT_EQ(hexBytes(file.substr(0, 45)),
              std::string(kMagicHex) +
                  " 02 04 73 6F 72 74 05 02 03 FF FE 30 01 42 00 01 01 6B 0A 0A 0E 00 00 02 01 00 00");
    EXPECT_EQ(file, withTrailer(file.substr(0, 45)));
}

TEST(ArchiveSection, PlaceholdersFollowThePoolUse) {
    testing::TempDir dir;
    // Saves two entries with one pooled string each, loads the file into a new section and returns
    // both strings as read back. They are copied into the result because the loaded section and
    // its lock end with the lambda.
    const auto poolOf = [&](Section::PoolUse use) {
        Section s("sort", 5);
        // With an empty function no pool use is set; save then cannot tell which strings are in
        // use and keeps them all.
        if (use) s.setPoolUse(std::move(use));
        s.build("a", {}, [](Section::Pools& pools) {
            pools.intern("first");
            return sectionPayload("p");
        });
        s.build("b", {}, [](Section::Pools& pools) {
            pools.intern("second");
            return sectionPayload("q");
        });
        EXPECT_TRUE(s.save(dir.path() / "sort.bin"));
        Section back("sort", 5);
        EXPECT_TRUE(back.load(dir.path() / "sort.bin"));
        const Section::ReadLock lock(back);
        return std::string(lock.string(0)) + "|" + std::string(lock.string(1));
    };
    EXPECT_EQ(poolOf({}), "first|second");
    // Returning true without marking anything says that no string is used, so each becomes FF FE
    // and its index in decimal. The literals are split because "\xFE0" would read the 0 as another
    // hex digit.
    EXPECT_EQ(poolOf([](const Section::Payload&, const Section::BlobLookup&,
                        std::vector<unsigned>&) { return true; }),
              "\xFF\xFE" "0|\xFF\xFE" "1");
    // The function returns false for payload "q", and one such entry is enough to keep every
    // string, including those that no other entry marked.
    EXPECT_EQ(poolOf([](const Section::Payload& p, const Section::BlobLookup&,
                        std::vector<unsigned>& used) {
                  used.push_back(5);  // out of range: ignored
                  return p.bytes == "p";
              }),
              "first|second");
}

// Save numbers blobs in the order the entries refer to them and drops the rest. A refers to 7,
// which becomes 0; B refers to 3 and 7, which become 1 and 0. The other six of the eight blobs are
// not in the file.
TEST(ArchiveSection, BlobsAreRenumberedByFirstUse) {
    testing::TempDir dir;
    Section s("finder", 2);
    std::vector<std::uint32_t> ids;
    s.build("filler", {}, [&](Section::Pools& pools) {
        for (int i = 0; i < 8; ++i) ids.push_back(pools.addBlob("blob" + std::to_string(i)));
        return sectionPayload("f");
    });
    // Erasing the entry leaves its blobs in the pool, so the entries put below can still refer to
    // them by index until the section is saved.
    s.erase("filler");
    s.put("A", {}, sectionPayload("a", encodeBlobRefs({7})));
    s.put("B", {}, sectionPayload("b", encodeBlobRefs({3, 7})));
    // A list with a count of zero, and so not the same as D's empty refs. Each form must come back
    // as it was. The string is built by length because the literal "\0" would convert to an empty
    // string.
    s.put("C", {}, sectionPayload("c", std::string(1, '\0')));
    s.put("D", {}, sectionPayload("d"));
    ASSERT_TRUE(s.save(dir.path() / "finder.bin"));
    Section back("finder", 2);
    ASSERT_TRUE(back.load(dir.path() / "finder.bin"));
    EXPECT_EQ(back.blobCount(), 2u);
    const Section::ReadLock lock(back);
    EXPECT_EQ(hexBytes(lock.find("A")->blobRefs), "01 00");
    EXPECT_EQ(hexBytes(lock.find("B")->blobRefs), "02 01 00");
    EXPECT_EQ(hexBytes(lock.find("C")->blobRefs), "00");
    EXPECT_EQ(lock.find("D")->blobRefs, "");
    EXPECT_EQ(lock.blob(0), "blob7");
    EXPECT_EQ(lock.blob(1), "blob3");
}

// A blob met again, however many blobs came between and whether before or after a load, is the
// blob stored first; blobs that differ in one byte, or by being a prefix, stay apart.
TEST(ArchiveSection, EveryBlobIsStoredOnceAcrossGrowthAndLoad) {
    testing::TempDir dir;
    // Every seventh number gives one of five short blobs, from "|" to "xxxx|", so these repeat
    // often and are prefixes or suffixes of nothing but near neighbours in length; the others are
    // distinct.
    const auto blobOf = [](int i) { return i % 7 == 0 ? std::string(static_cast<std::size_t>(i % 5), 'x') + "|"
                                                      : "use " + std::to_string(i); };
    constexpr int kBlobs = 5000;
    Section s("finder", 2);
    std::vector<std::uint32_t> first(kBlobs);
    std::string refs;
    s.build("k", {}, [&](Section::Pools& pools) {
        for (int i = 0; i < kBlobs; ++i) {
            first[static_cast<std::size_t>(i)] = pools.addBlob(blobOf(i));
            // Each blob again, and one met long before.
            EXPECT_EQ(pools.addBlob(blobOf(i)), first[static_cast<std::size_t>(i)]) << i;
            EXPECT_EQ(pools.addBlob(blobOf(i / 3)), first[static_cast<std::size_t>(i / 3)]) << i;
        }
        EXPECT_EQ(pools.addBlob(""), pools.addBlob(""));
        std::vector<std::uint32_t> all(first);
        // The entry must refer to all these blobs, or save would drop them and nothing would be
        // left to find after the load.
        refs = encodeBlobRefs(all);
        return sectionPayload("p", refs);
    });
    std::set<std::string> distinct;
    for (int i = 0; i < kBlobs; ++i) distinct.insert(blobOf(i));
    // The one more is the empty blob added after the loop, which blobOf never yields.
    ASSERT_EQ(s.blobCount(), distinct.size() + 1);
    ASSERT_TRUE(s.save(dir.path() / "finder.bin"));
    Section back("finder", 2);
    ASSERT_TRUE(back.load(dir.path() / "finder.bin"));
    const std::uint64_t loaded = back.blobCount();
    back.build("k2", {}, [&](Section::Pools& pools) {
        for (int i = 0; i < kBlobs; ++i) {
            const std::uint32_t again = pools.addBlob(blobOf(i));
            EXPECT_EQ(back.blob(again), blobOf(i)) << i;
        }
        // This differs from the stored "use 1" only by the space at its end. As a new blob it must
        // get the next free index, which equals the count at load because indices start at 0.
        EXPECT_EQ(pools.addBlob("use 1 "), loaded);  // a blob first met now
        // As many new blobs again, so that the table grows after the load, and the loaded blobs
        // are still found where they were.
        for (int i = kBlobs; i < 2 * kBlobs; ++i) pools.addBlob("new " + std::to_string(i));
        for (int i = 0; i < kBlobs; ++i) EXPECT_EQ(back.blob(pools.addBlob(blobOf(i))), blobOf(i)) << i;
        EXPECT_EQ(pools.addBlob("use 1 "), loaded);
        return sectionPayload("q");
    });
    EXPECT_EQ(back.blobCount(), loaded + 1 + kBlobs);
}

// A text met again, however many texts came between and whether before or after a load, has the
// index it was pooled under first; texts that differ in one byte, or by being a prefix, stay apart.
TEST(ArchiveSection, EveryTextIsPooledOnceAcrossGrowthAndLoad) {
    testing::TempDir dir;
    // For multiples of seven this gives between none and four x, so the empty text and texts that
    // are prefixes of each other are among those pooled.
    const auto textOf = [](int i) { return i % 7 == 0 ? std::string(static_cast<std::size_t>(i % 5), 'x')
                                                      : "DF" + std::to_string(i); };
    constexpr int kTexts = 5000;
    std::vector<std::uint32_t> first(kTexts);
    Section s("finder", 2);
    s.build("k", {}, [&](Section::Pools& pools) {
        for (int i = 0; i < kTexts; ++i) {
            first[static_cast<std::size_t>(i)] = pools.intern(textOf(i));
            EXPECT_EQ(pools.intern(textOf(i)), first[static_cast<std::size_t>(i)]) << i;
            EXPECT_EQ(pools.intern(textOf(i / 3)), first[static_cast<std::size_t>(i / 3)]) << i;
        }
        return sectionPayload("p");
    });
    std::set<std::string> distinct;
    for (int i = 0; i < kTexts; ++i) distinct.insert(textOf(i));
    {
        const Section::ReadLock lock(s);
        ASSERT_EQ(lock.poolSize(), distinct.size());
        for (int i = 0; i < kTexts; ++i) EXPECT_EQ(lock.string(first[static_cast<std::size_t>(i)]), textOf(i)) << i;
    }
    ASSERT_TRUE(s.save(dir.path() / "finder.bin"));
    Section back("finder", 2);
    ASSERT_TRUE(back.load(dir.path() / "finder.bin"));
    back.build("k2", {}, [&](Section::Pools& pools) {
        // No pool use is set, so save keeps every string in its place and the indices from before
        // the save must hold after the load.
        for (int i = 0; i < kTexts; ++i) EXPECT_EQ(pools.intern(textOf(i)), first[static_cast<std::size_t>(i)]) << i;
        // New texts, enough for the table to grow after the load.
        for (int i = 0; i < kTexts; ++i) EXPECT_EQ(pools.intern("new " + std::to_string(i)), distinct.size() + i) << i;
        for (int i = 0; i < kTexts; ++i) EXPECT_EQ(pools.intern(textOf(i)), first[static_cast<std::size_t>(i)]) << i;
        return sectionPayload("q");
    });
}

// A file whose pool holds a text twice (no writer of ours makes one) still loads, and the text is
// interned under its first place.
TEST(ArchiveSection, ARepeatedPoolTextKeepsItsFirstPlace) {
    std::string body = bytesOfHex(kMagicHex);
    body += bytesOfHex("02 06 66 69 6E 64 65 72 02");  // version, "finder", schema 2
    body += bytesOfHex("03 01 41 01 42 01 41");        // the pool: "A", "B", "A"
    body += bytesOfHex("00 00");                       // no blobs, no entries
    testing::TempDir dir;
    Section s("finder", 2);
    ASSERT_TRUE(s.load(dir.write("finder.bin", withTrailer(body))));
    std::uint32_t a = 0;
    std::uint32_t b = 0;
    s.build("k", {}, [&](Section::Pools& pools) {
        a = pools.intern("A");
        b = pools.intern("B");
        return sectionPayload("p");
    });
    // A lookup table that let the later copy win would give 2 here. The copy is not merged away on
    // load either: the pool still has three strings, so indices written in the file keep their
    // meaning.
    EXPECT_EQ(a, 0u);
    EXPECT_EQ(b, 1u);
    const Section::ReadLock lock(s);
    EXPECT_EQ(lock.poolSize(), 3u);
}

// Blobs added together, laid end to end, get the indices the same blobs get added one by one:
// lumps of every size across the table's growth, repeats inside a lump and of earlier lumps,
// an empty blob, and lumps after a load (whose look-up table is built anew).
TEST(ArchiveSection, BlobsAddedTogetherAsOneByOne) {
    testing::TempDir dir;
    const auto blobOf = [](int i) { return i % 11 == 0 ? std::string(static_cast<std::size_t>(i % 4), 'y')
                                                       : "use " + std::to_string(i % 3000); };
    Section single("finder", 2);
    Section together("finder", 2);
    int next = 0;
    const auto addLumps = [&](int lumps) {
        for (int lump = 0; lump < lumps; ++lump) {
            const int size = std::vector<int>{1, 2, 3, 17, 200, 45}[static_cast<std::size_t>(lump % 6)];
            std::vector<std::string> blobs;
            // Each fifth blob of a lump takes an earlier number and does not advance next. In a
            // lump that starts with next at 452, the fifth blob is number 456 - 12 = 444, from a
            // lump before it. Repeats within one lump come from the short blobs of y.
            for (int j = 0; j < size; ++j) blobs.push_back(blobOf(j % 5 == 4 ? next - 3 * j : next++));
            std::vector<std::uint32_t> expected;
            // This builder has to run first: it fills expected, which the builder of the other
            // section compares with.
            single.build("k" + std::to_string(lump), {}, [&](Section::Pools& pools) {
                for (const std::string& blob : blobs) expected.push_back(pools.addBlob(blob));
                return sectionPayload("p", encodeBlobRefs(expected));
            });
            together.build("k" + std::to_string(lump), {}, [&](Section::Pools& pools) {
                std::string bytes;
                std::vector<std::uint32_t> ends;
                for (const std::string& blob : blobs) {
                    bytes += blob;
                    // An end is the offset just past a blob in the joined bytes: "y" and "use 1"
                    // give 1 and 6. An empty blob repeats the end before it.
                    ends.push_back(static_cast<std::uint32_t>(bytes.size()));
                }
                const std::vector<std::uint32_t> indices = pools.addBlobs(bytes, ends);
                EXPECT_EQ(indices, expected) << "lump " << lump;
                return sectionPayload("p", encodeBlobRefs(indices));
            });
        }
        ASSERT_EQ(together.blobCount(), single.blobCount());
        for (std::uint64_t i = 0; i < single.blobCount(); ++i) ASSERT_EQ(together.blob(i), single.blob(i)) << i;
    };
    addLumps(60);
    ASSERT_TRUE(single.save(dir.path() / "single.bin"));
    ASSERT_TRUE(together.save(dir.path() / "together.bin"));
    ASSERT_TRUE(single.load(dir.path() / "single.bin"));
    ASSERT_TRUE(together.load(dir.path() / "together.bin"));
    // The first 60 lumps used up the numbers below 2160, 216 in each round of six sizes. Going
    // back to 1000 means that the lumps after the load hold only stored blobs, which the rebuilt
    // table must find.
    next = 1000;
    addLumps(30);
}

// Blob 9 does not exist, so the save fails as a whole. The section stays dirty, the earlier file
// keeps its bytes, and the count of one directory entry shows that no temporary file is left
// behind.
TEST(ArchiveSection, SaveRefusesADanglingBlobAndKeepsTheOldFile) {
    testing::TempDir dir;
    const auto target = dir.path() / "finder.bin";
    Section s("finder", 2);
    s.put("ok", {}, sectionPayload("x"));
    ASSERT_TRUE(s.save(target));
    const std::string before = sectionReadAll(target);
    s.put("bad", {}, sectionPayload("y", encodeBlobRefs({9})));
    EXPECT_FALSE(s.save(target));
    EXPECT_TRUE(s.dirty());
    EXPECT_EQ(sectionReadAll(target), before);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              1);
}

TEST(ArchiveSection, StrictLoadLeavesAnEmptyCleanSection) {
    testing::TempDir dir;
    Section source("sort", 5);
    source.build("k", FileStat{1, 2, 3, 4}, [](Section::Pools& pools) {
        pools.intern("A");
        return sectionPayload("p", encodeBlobRefs({pools.addBlob("b")}));
    });
    ASSERT_TRUE(source.save(dir.path() / "good.bin"));
    const std::string good = sectionReadAll(dir.path() / "good.bin");
    const std::string body = good.substr(0, good.size() - 8);

    // The flipped bit gets no new trailer, since the checksum is what must catch it. The edited
    // bodies below are closed again with a matching sum, so that another check has to reject them.
    std::string flipped = good;
    flipped[30] ^= 0x01;
    std::string version1 = body;
    version1[18] = 1;
    std::string schema4 = body;
    // Past the 18 bytes of magic, the version byte and the five bytes of the name with its length,
    // the schema is at offset 24.
    schema4[18 + 1 + 5] = 4;
    // Keeps everything up to the schema and then claims 4294967295 strings with none following.
    // Load must fail on this count rather than try to make room for it.
    std::string hugeCount = std::string(body.substr(0, 25)) + bytesOfHex("FF FF FF FF 0F");
    const struct {
        const char* what;
        std::string file;
        const char* sectionName;
    } rows[] = {
        {"25 bytes", good.substr(0, 25), "sort"},
        {"checksum bit", flipped, "sort"},
        {"version 1", withTrailer(version1), "sort"},
        {"other name", good, "finder"},
        {"schema 4", withTrailer(schema4), "sort"},
        {"extra byte", withTrailer(body + "x"), "sort"},
        {"truncated", withTrailer(body.substr(0, body.size() - 3)), "sort"},
        {"huge pool count", withTrailer(hugeCount), "sort"},
        {"only magic", withTrailer(body.substr(0, 18)), "sort"},
        {"foreign", std::string(64, 'Z'), "sort"},
    };
    for (const auto& row : rows) {
        const auto path = dir.path() / "bad.bin";
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before load opens it.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << row.file;
        Section s(row.sectionName, 5);
        // The section starts with an entry and is dirty, so the checks below show that a failed
        // load also discards what was there before.
        s.put("old", {}, sectionPayload("x"));
        EXPECT_FALSE(s.load(path)) << row.what;
        EXPECT_EQ(s.size(), 0u) << row.what;
        EXPECT_EQ(s.blobCount(), 0u) << row.what;
        EXPECT_FALSE(s.dirty()) << row.what;
    }
    Section missing("sort", 5);
    EXPECT_FALSE(missing.load(dir.path() / "none.bin"));

    Section back("sort", 5);
    ASSERT_TRUE(back.load(dir.path() / "good.bin"));
    // The only blob has index 0 before and after the save, so the renumbering does not change the
    // refs and whole payloads can be compared.
    EXPECT_EQ(back.get("k", FileStat{1, 2, 3, 4}), source.get("k", FileStat{1, 2, 3, 4}));
    EXPECT_FALSE(back.dirty());
}

TEST(ArchiveSection, FirstRecordOfARepeatedKeyWins) {
    std::string body = bytesOfHex(kMagicHex);
    // Version, name "sort" and schema 5, then no strings, no blobs and two entries, both with the
    // key "k".
    body += bytesOfHex("02 04 73 6F 72 74 05 00 00 02");
    body += bytesOfHex("01 6B 01 00 00 00 00 01 31 00");  // k, size 1, payload "1"
    body += bytesOfHex("01 6B 02 00 00 00 00 01 32 00");  // k, size 2, payload "2"
    testing::TempDir dir;
    const auto path = dir.write("sort.bin", withTrailer(body));
    Section s("sort", 5);
    ASSERT_TRUE(s.load(path));
    EXPECT_EQ(s.size(), 1u);
    ASSERT_TRUE(s.get("k", FileStat{1, 0, 0, 0}));
    EXPECT_EQ(s.get("k", FileStat{1, 0, 0, 0})->bytes, "1");
}

}  // namespace
}  // namespace ddd::archive

namespace ddd::archive {
namespace {

// The seeds of the section-file fuzz target stay whole files of their sections: the first
// byte names the section, the rest loads.
TEST(ArchiveSection, FuzzSeedsLoad) {
    const char* names[] = {"corpus", "sort", "finder", "fleetcard", "verify"};
    // Runs parallel to names: the same index gives a section its name and its schema, and load
    // needs both to match the seed.
    const std::uint32_t schemas[] = {1, 5, 2, 1, 2};
    testing::TempDir dir;
    int seeds = 0;
    for (const auto& entry :
         std::filesystem::directory_iterator(testing::sourceDir() / "fuzz/corpus/archive_section_fuzz")) {
        const std::string bytes = sectionReadAll(entry.path());
        // Must come before substr(1) below, which throws on an empty string.
        ASSERT_FALSE(bytes.empty());
        // The cast keeps the index from being negative where char is signed and the byte is 0x80
        // or more.
        const int kind = static_cast<std::uint8_t>(bytes[0]) % 5;
        Section s(names[kind], schemas[kind]);
        EXPECT_TRUE(s.load(dir.write("seed.bin", bytes.substr(1)))) << entry.path();
        ++seeds;
    }
    // Keeps the test from passing on an empty folder. It counts files only and does not show that
    // each of the five sections has a seed.
    EXPECT_GE(seeds, 5);
}

}  // namespace
}  // namespace ddd::archive
