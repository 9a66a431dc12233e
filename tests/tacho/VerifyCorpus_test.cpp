// Real downloads with genuine signatures verify as authentic; a changed byte in signed data
// makes them tampered.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "ddd/tacho/CardContainer.h"
#include "ddd/tacho/VerifyCard.h"
#include "ddd/tacho/VerifyDownload.h"
#include "ddd/tacho/VuParse.h"
#include "tests/support/Corpus.h"

namespace {

using namespace ddd::sign;

std::vector<std::uint8_t> readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The real downloads whose signatures are genuine (the anonymised record sets are not).
std::vector<std::filesystem::path> genuineDownloads() {
    std::vector<std::filesystem::path> out;
    for (const auto& p : ddd::testing::corpusFiles({".ddd", ".tgd"})) {
        if (p.string().find("anonymized") == std::string::npos) out.push_back(p);
    }
    return out;
}

TEST(VerifyCorpus, GenuineDownloadsAreAuthentic) {
    const auto files = genuineDownloads();
    if (files.empty()) GTEST_SKIP() << "DDD_TEST_CORPUS not set";
    int cards = 0, units = 0;
    for (const auto& p : files) {
        SCOPED_TRACE(p.filename().string());
        const auto bytes = readFile(p);
        const ddd::FileVerification v = verifyDownload(bytes);
        EXPECT_EQ(v.status, "authentic");
        EXPECT_EQ(v.verdict, ddd::SignatureVerdict::VERIFIED);
        EXPECT_TRUE(v.rootAnchored);
        EXPECT_TRUE(v.missingRecords.empty());
        (v.kind == "card" ? cards : units) += 1;
    }
    EXPECT_GE(cards, 3);
    EXPECT_GE(units, 2);
}

// The bytes of a card download without the records of one FID and generation (data and
// signature).
std::vector<std::uint8_t> withoutRecord(std::span<const std::uint8_t> bytes, std::uint16_t fid,
                                        std::uint8_t appendix) {
    std::vector<std::uint8_t> out;
    const auto parsed = ddd::readTlvRecords(bytes);
    for (const auto& r : std::get<ddd::TlvContainer>(parsed).records) {
        if (r.fid == fid && (r.appendix & 2) == appendix) continue;
        const auto* header = bytes.data() + r.headerOffset;
        out.insert(out.end(), header, r.value + r.length);
    }
    return out;
}

TEST(VerifyCorpus, RealCardsWithoutTheirActivityStayAuthenticButIncomplete) {
    const auto files = genuineDownloads();
    if (files.empty()) GTEST_SKIP() << "DDD_TEST_CORPUS not set";
    int cards = 0;
    for (const auto& p : files) {
        SCOPED_TRACE(p.filename().string());
        const auto bytes = readFile(p);
        if (verifyDownload(bytes).kind != "card") continue;
        ++cards;
        const ddd::FileVerification v = verifyDownload(withoutRecord(bytes, 0x0504, 0));
        EXPECT_EQ(v.status, "authentic");
        EXPECT_EQ(v.missingRecords, std::vector<std::string>{"EF 0x0504 (Gen1)"});
    }
    EXPECT_GE(cards, 3);
}

// Signed byte ranges of a download: card EF values that have a signature record, and the
// signed ranges of first-generation unit blocks.
std::vector<std::pair<std::size_t, std::size_t>> signedRanges(std::span<const std::uint8_t> bytes) {
    std::vector<std::pair<std::size_t, std::size_t>> out;
    if (ddd::isGen1VuDownload(bytes)) {
        const ddd::VuGen1Framing f = ddd::frameVuDownloadGen1(bytes);
        for (const auto& b : f.blocks) out.emplace_back(b.dataOffset, b.dataLength);
        return out;
    }
    auto parsed = ddd::readTlvRecords(bytes);
    const auto& records = std::get<ddd::TlvContainer>(parsed).records;
    for (const auto& r : records) {
        if (r.appendix != 0 && r.appendix != 2) continue;
        for (const auto& s : records) {
            if (s.fid == r.fid && s.appendix == r.appendix + 1 && r.length > 0) {
                out.emplace_back(static_cast<std::size_t>(r.value - bytes.data()), r.length);
                break;
            }
        }
    }
    return out;
}

TEST(VerifyCorpus, AnyChangedSignedByteIsTampered) {
    const auto files = genuineDownloads();
    if (files.empty()) GTEST_SKIP() << "DDD_TEST_CORPUS not set";
    for (const auto& p : files) {
        SCOPED_TRACE(p.filename().string());
        auto bytes = readFile(p);
        const auto ranges = signedRanges(bytes);
        ASSERT_FALSE(ranges.empty());
        // First, middle and last byte of every signed range.
        for (const auto& [offset, length] : ranges) {
            for (std::size_t at : {offset, offset + length / 2, offset + length - 1}) {
                bytes[at] ^= 0x01;
                const ddd::FileVerification v = verifyDownload(bytes);
                EXPECT_EQ(v.status, "tampered") << "offset " << at;
                bytes[at] ^= 0x01;
            }
        }
    }
}

}  // namespace
