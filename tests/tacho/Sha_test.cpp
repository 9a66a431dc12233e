/*
 * Checks the SHA digests against published example values and against each other. Fixed messages
 * go through the portable block functions and, where the CPU allows it, the SHA extensions, then
 * through the entry points that take no path. A longer run compares both paths on the same
 * pseudo-random bytes. The last test covers the lookup from a size in bits to a digest and its
 * length.
 */
#include "ddd/tacho/Sha.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "ddd/tacho/ShaBlocks.h"
#include "tests/support/SignTestPki.h"

namespace {

using ddd::testing::hexString;

using ddd::sha::ShaPath;

// Views the string's bytes without copying them, so the string must outlive the span. Callers here
// pass named strings, not temporaries that are stored.
std::span<const std::uint8_t> bytesOf(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// The block functions this machine can run: always the portable ones, the SHA extensions where
// the CPU has them.
std::vector<ShaPath> pathsHere() {
    // The extension path enters the list only after the CPU check, so the loops over this list
    // never ask for it on a machine that lacks it.
    if (ddd::sha::shaExtensionsAvailable()) return {ShaPath::portable, ShaPath::shaExtensions};
    return {ShaPath::portable};
}

TEST(Sha, FipsExampleDigests) {
    struct Case {
        std::string message;
        const char* sha1;
        const char* sha256;
        const char* sha384;
        const char* sha512;
    };
    // The empty message hashes padding alone, and "abc" shares one block with its padding. The
    // 56-byte message needs two 64-byte blocks for SHA-1 and SHA-256, but fits one 128-byte block
    // for SHA-384 and SHA-512.
    const Case cases[] = {
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709",
         "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855",
         "38b060a751ac96384cd9327eb1b1e36a21fdb71114be07434c0cc7bf63f6e1da274edebfe76f65fbd51ad2f"
         "14898b95b",
         "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce47d0d13c5d85f2b0ff8318d"
         "2877eec2f63b931bd47417a81a538327af927da3e"},
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d",
         "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad",
         "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca"
         "134c825a7",
         "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c2"
         "3a3feebbd454d4423643ce80e2a9ac94fa54ca49f"},
        // 56 bytes: the padding needs a second block.
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "84983e441c3bd26ebaae4aa1f95129e5e54670f1",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1",
         "3391fdddfc8dc7393707a65b1b4709397cf8b1d162af05abfe8f450de5f36bc6b0455a8520bc4e6f5fe95b1"
         "fe3c8452b",
         "204a8fc6dda82f0a0ced7beb8e08a41657c16ef468b228a8279be331a703c33596fd15c13b1b07f9aa1d3be"
         "a57789ca031ad85c7a71dd70354ec631238ca3445"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        for (const ShaPath path : pathsHere()) {
            SCOPED_TRACE(path == ShaPath::portable ? "portable" : "SHA extensions");
            EXPECT_EQ(hexString(ddd::sha::sha1On(path, bytesOf(c.message))), c.sha1);
            EXPECT_EQ(hexString(ddd::sha::sha256On(path, bytesOf(c.message))), c.sha256);
        }
        // The entry points without a path must give the same digests. SHA-384 and SHA-512 are
        // checked only here, once per message.
        EXPECT_EQ(hexString(ddd::sha1(bytesOf(c.message))), c.sha1);
        EXPECT_EQ(hexString(ddd::sha256(bytesOf(c.message))), c.sha256);
        EXPECT_EQ(hexString(ddd::sha384(bytesOf(c.message))), c.sha384);
        EXPECT_EQ(hexString(ddd::sha512(bytesOf(c.message))), c.sha512);
    }
}

// FIPS 180-4's long example: a million times "a", fed in one piece.
TEST(Sha, MillionAOnEveryPath) {
    // 1,000,000 bytes are exactly 15,625 blocks of 64, so the padding falls into a block of its
    // own.
    const std::string million(1000000, 'a');
    for (const ShaPath path : pathsHere()) {
        EXPECT_EQ(hexString(ddd::sha::sha1On(path, bytesOf(million))),
                  "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
        EXPECT_EQ(hexString(ddd::sha::sha256On(path, bytesOf(million))),
                  "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
    }
}

// Both block functions agree on every length around the padding boundaries and beyond several
// blocks, from arbitrary offsets (unaligned input).
TEST(Sha, ExtensionAndPortablePathsAgree) {
    if (!ddd::sha::shaExtensionsAvailable()) {
        // A CPU without them takes the portable path: the only one that can run here.
        EXPECT_EQ(ddd::sha::fastestShaPath(), ShaPath::portable);
        return;
    }
    // The fixed seed fills the buffer with the same bytes on each run, so a failing length can be
    // reproduced.
    std::mt19937 rng(7);
    std::vector<std::uint8_t> buffer(1100);
    for (auto& b : buffer) b = static_cast<std::uint8_t>(rng());
    for (std::size_t length = 0; length <= 1030; ++length) {
        // The start offset runs from 0 to 6 with the length. The furthest end is 6 + 1028 = 1034,
        // within the 1100 bytes of the buffer.
        const auto data = std::span(buffer).subspan(length % 7, length);
        // ASSERT stops at the first length that differs instead of reporting hundreds of them.
        ASSERT_EQ(ddd::sha::sha1On(ShaPath::shaExtensions, data),
                  ddd::sha::sha1On(ShaPath::portable, data))
            << length;
        ASSERT_EQ(ddd::sha::sha256On(ShaPath::shaExtensions, data),
                  ddd::sha::sha256On(ShaPath::portable, data))
            << length;
    }
    EXPECT_EQ(ddd::sha::fastestShaPath(), ShaPath::shaExtensions);
}

TEST(Sha, HashForBitsPicksTheDigestBySize) {
    const std::string abc = "abc";
    EXPECT_EQ(ddd::sign::hashForBits(256, bytesOf(abc)), ddd::sha256(bytesOf(abc)));
    EXPECT_EQ(ddd::sign::hashForBits(384, bytesOf(abc)), ddd::sha384(bytesOf(abc)));
    EXPECT_EQ(ddd::sign::hashForBits(512, bytesOf(abc)), ddd::sha512(bytesOf(abc)));
    // 521 is the size of the P-521 curve, not of a digest, and is paired with SHA-512.
    EXPECT_EQ(ddd::sign::hashForBits(521, bytesOf(abc)), ddd::sha512(bytesOf(abc)));
    // An unmapped size gives an empty digest and size 0, even 160 and 224, which are sizes of real
    // SHA digests.
    for (std::uint32_t bits : {0u, 160u, 224u, 1024u}) {
        EXPECT_TRUE(ddd::sign::hashForBits(bits, bytesOf(abc)).empty()) << bits;
        EXPECT_EQ(ddd::sign::digestSizeForBits(bits), 0u) << bits;
    }
    // Sizes are in bytes: 256 / 8 = 32, while 521 gives the 64 bytes of SHA-512.
    EXPECT_EQ(ddd::sign::digestSizeForBits(256), 32u);
    EXPECT_EQ(ddd::sign::digestSizeForBits(384), 48u);
    EXPECT_EQ(ddd::sign::digestSizeForBits(521), 64u);
}

}  // namespace
