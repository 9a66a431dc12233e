// Files that hold more than one download, or a download followed by bytes that belong to no
// record: the file of each is told once, from its bytes, and neither ever parses as one card.
#include "ddd/tacho/CardFileShape.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <variant>

#include "ddd/tacho/CardDownload.h"
#include "ddd/tacho/CardIdentity.h"
#include "tests/support/CardWriter.h"
#include "tests/support/TempDir.h"
#include "tests/support/OpenDownloads.h"
#include "tests/support/VuWriter.h"

namespace ddd {
namespace {

using testing::Bytes;
using testing::concat;

// A first-generation download of one driver and a download of both generations of another.
testing::DriverCardSpec firstDriver() {
    testing::DriverCardSpec spec;
    spec.identification.surname = "Erster";
    spec.identification.cardNumber = "DF00000111111111";
    return spec;
}
testing::DriverCardSpec secondDriver() {
    testing::DriverCardSpec spec;
    spec.gen2 = true;
    spec.identification.surname = "Zweiter";
    spec.identification.cardNumber = "DF00000222222222";
    spec.days = testing::sampleDays(testing::kDay2024 + 30 * 86400, 5);
    spec.lastDownload = testing::kDay2024 + 40 * 86400;
    return spec;
}

Bytes text(const std::string& line) { return Bytes(line.begin(), line.end()); }

// The first generation's records of one driver and the second generation's of the other, with
// no record repeated: only the two identifications tell two cards apart.
Bytes mixedGenerations() {
    std::vector<testing::CardRecord> records = testing::driverCardRecords(firstDriver(), false);
    const auto second = testing::driverCardRecords(secondDriver(), true);
    records.insert(records.end(), second.begin(), second.end());
    return testing::writeCardDownload(records);
}

struct Case {
    const char* what;
    Bytes bytes;
    CardFileFault fault;
    const char* surname;  // whom the records name; "" when nothing is set aside
};

TEST(CardFileShape, EachFileIsToldByItsBytes) {
    const Bytes first = testing::driverCardDownload(firstDriver());
    const Bytes second = testing::driverCardDownload(secondDriver());
    Bytes later = testing::driverCardDownload([] {
        testing::DriverCardSpec spec = firstDriver();
        spec.days = testing::sampleDays(testing::kDay2024, 9);
        return spec;
    }());
    const Bytes random = {0x9E, 0x41, 0xF3, 0x07, 0xB2, 0x6C, 0xD8, 0x13, 0x5A};
    const Case cases[] = {
        {"one download", first, CardFileFault::none, ""},
        {"the same download twice", concat({first, first}), CardFileFault::none, ""},
        {"a first-generation download, then another driver's of both generations", concat({first, second}),
         CardFileFault::severalDownloads, "Zweiter"},
        {"the other order", concat({second, first}), CardFileFault::severalDownloads, "Zweiter"},
        {"two downloads of the same card", concat({first, later}), CardFileFault::severalDownloads, "Erster"},
        {"two generations naming two cards", mixedGenerations(), CardFileFault::severalDownloads, "Zweiter"},
        {"a download and 512 zero bytes", concat({first, Bytes(512, 0)}), CardFileFault::trailingBytes, "Erster"},
        {"a download and a few random bytes", concat({second, random}), CardFileFault::trailingBytes, "Zweiter"},
        {"a download and a line of text", concat({first, text("Kopie vom 3.5.\r\n")}), CardFileFault::trailingBytes,
         "Erster"},
        {"two downloads and zero bytes after them", concat({first, second, Bytes(11, 0)}), CardFileFault::severalDownloads,
         "Zweiter"},
        {"a download cut inside its last record", Bytes(first.begin(), first.end() - 20), CardFileFault::none, ""},
    };
    testing::TempDir dir;
    int files = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(cardFileFault(c.bytes), c.fault);
        const bool parses = std::holds_alternative<DriverCardFile>(parseCardDownload(c.bytes));
        const bool whole = c.fault == CardFileFault::none && std::string(c.what).find("cut") == std::string::npos;
        EXPECT_EQ(parses, whole);
        // The identity readers, over the bytes and over a file: such a file names no driver of
        // its own, but is set aside with the driver its records name.
        const auto path = dir.path() / (std::to_string(++files) + ".ddd");
        testing::writeFileBytes(path, c.bytes);
        for (const CutIdentity& read : {readCutDriverIdentity(c.bytes), readCutDriverIdentity(path)}) {
            EXPECT_EQ(read.fault, c.fault);
            if (c.fault == CardFileFault::none) continue;
            EXPECT_TRUE(read.setAside());
            EXPECT_FALSE(read.cut) << "every record is whole";
            ASSERT_TRUE(read.identity.has_value());
            EXPECT_EQ(read.identity->surname.text, c.surname);
        }
        if (c.fault != CardFileFault::none) {
            EXPECT_TRUE(std::holds_alternative<ParseError>(readDriverIdentity(c.bytes)));
            EXPECT_TRUE(std::holds_alternative<ParseError>(readDriverIdentity(path)));
        }
    }
}

// A file of several downloads names one card of each of its drivers: a renewed or replaced card
// of a driver already named (the same first 14 characters) names no other driver, since a file is
// filed under its drivers by those.
TEST(CardFileShape, AFileOfSeveralDownloadsNamesEachOfItsDriversOnce) {
    const auto cardOf = [](const char* number, int firstDay) {
        testing::DriverCardSpec spec = firstDriver();
        spec.identification.cardNumber = number;
        spec.days = testing::sampleDays(testing::kDay2024 + firstDay * 86400, 5);
        spec.lastDownload = testing::kDay2024 + (firstDay + 10) * 86400;
        return testing::driverCardDownload(spec);
    };
    const Bytes first = testing::driverCardDownload(firstDriver());
    const struct {
        const char* what;
        Bytes bytes;
        std::vector<std::string> drivers;  // the first 14 characters of the cards named, sorted
    } cases[] = {
        {"another driver's", concat({first, testing::driverCardDownload(secondDriver())}),
         {"DF000001111111", "DF000002222222"}},
        {"a renewed card of the same driver", concat({first, cardOf("DF00000111111112", 30)}), {"DF000001111111"}},
        {"a replaced card of the same driver, then another driver's",
         concat({first, cardOf("DF00000111111121", 30), cardOf("DF00000333333333", 60)}),
         {"DF000001111111", "DF000003333333"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const CutIdentity read = readCutDriverIdentity(c.bytes);
        ASSERT_EQ(read.fault, CardFileFault::severalDownloads);
        ASSERT_TRUE(read.identity.has_value());
        std::vector<std::string> drivers;
        drivers.emplace_back(reinterpret_cast<const char*>(read.identity->cardNumber.data()), 14);
        for (const DriverIdentity& other : read.otherCards)
            drivers.emplace_back(reinterpret_cast<const char*>(other.cardNumber.data()), 14);
        std::sort(drivers.begin(), drivers.end());
        EXPECT_EQ(drivers, c.drivers);
    }
}

TEST(CardFileShape, TheSecondDownloadBeginsWhereItsFirstRecordRepeats) {
    const Bytes first = testing::driverCardDownload(firstDriver());
    const Bytes both = concat({first, testing::driverCardDownload(secondDriver())});
    auto split = readTlvRecords(both);
    ASSERT_TRUE(std::holds_alternative<TlvContainer>(split));
    EXPECT_EQ(secondDownloadAt(std::get<TlvContainer>(split).records), first.size());
    // Bytes that belong to no record begin where the download ends.
    EXPECT_EQ(trailingBytesAt(concat({first, Bytes(512, 0)})), first.size());
    EXPECT_EQ(trailingBytesAt(first), std::nullopt);
}

}  // namespace
}  // namespace ddd
