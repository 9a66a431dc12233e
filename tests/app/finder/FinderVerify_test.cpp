/*
 * Runs the finder's badge check on files in a temporary folder, with the file archive pointed into
 * the same folder. Asking twice for one file shows that the stored answer equals the fresh one;
 * two process-wide counters tell which of the two was given. Each test sets the archive folder
 * first and resets it before its temporary folder is removed.
 */
#include "ddd/app/finder/FinderVerify.h"

#include <gtest/gtest.h>

#include "ddd/app/settings/ArchiveInstance.h"
#include "tests/support/CardWriter.h"
#include "tests/support/TempDir.h"
#include "tests/support/Settled.h"

namespace ddd::app {
namespace {

// A badge drawn from the archive shows what the download lacks, exactly as a fresh check does.
TEST(FinderVerify, ABadgeFromTheArchiveKeepsTheMissingRecords) {
    testing::TempDir temp;
    archive::setFileArchiveFolder(temp.path() / "archive");
    testing::DriverCardSpec spec;
    spec.signatures = false;
    std::vector<testing::CardRecord> records = testing::driverCardRecords(spec, false);
    // Leaves out exactly one record, so the reply must name this one and no other.
    std::erase_if(records, [](const testing::CardRecord& r) { return r.fid == 0x0504; });
    const testing::Bytes bytes = testing::writeCardDownload(records);
    const std::string path = temp.write("card.ddd", std::string(bytes.begin(), bytes.end())).string();
    ASSERT_TRUE(testing::waitUntilSettled(path));

    // The counters run on for the whole process, so the test compares differences, not absolute
    // values.
    const std::uint64_t fresh = verifiedFresh();
    const std::uint64_t stored = verifiedFromArchive();
    const std::string first = verifyFinderFileJson(path, &archive::fileArchive());
    EXPECT_NE(first.find("\"missingRecords\":[\"EF 0x0504 (Gen1)\"],\"missingSummary\":\"unvollständiger Download\""),
              std::string::npos)
        << first;
    // The second reply must match character for character, including the missing records, although
    // the counters show it came from the archive.
    EXPECT_EQ(verifyFinderFileJson(path, &archive::fileArchive()), first);
    EXPECT_EQ(verifiedFresh(), fresh + 1);
    EXPECT_EQ(verifiedFromArchive(), stored + 1);
    archive::setFileArchiveFolder({});
}

// An empty file is no download: its badge says so, as for any other file that is none.
TEST(FinderVerify, AnEmptyFileIsNoDownload) {
    testing::TempDir temp;
    archive::setFileArchiveFolder(temp.path() / "archive");
    const std::string path = temp.write("leer.ddd", "").string();
    // The second round asks with the same archive, so an answer kept from the first would have to
    // read the same.
    for (int round = 0; round < 2; ++round) {
        const std::string reply = verifyFinderFileJson(path, &archive::fileArchive());
        EXPECT_EQ(reply.rfind("{\"ok\":true,\"kind\":\"unknown\"", 0), 0u) << reply;
        EXPECT_NE(reply.find("\"code\":\"unknown_file\""), std::string::npos) << reply;
    }
    // A path that does not exist gives the bare failure, unlike the empty file, which is answered
    // with a kind and a code.
    EXPECT_EQ(verifyFinderFileJson((temp.path() / "fehlt.ddd").string(), &archive::fileArchive()), "{\"ok\":false}");
    archive::setFileArchiveFolder({});
}

}  // namespace
}  // namespace ddd::app
