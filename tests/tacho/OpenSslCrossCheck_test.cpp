// Our hashes, RSA and ECDSA against the openssl command line on random inputs.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>

#include "ddd/tacho/Certificates.h"
#include "ddd/tacho/Ecc.h"
#include "ddd/tacho/Rsa.h"
#include "ddd/tacho/Sha.h"
#include "tests/support/OpenSsl.h"
#include "tests/support/SignTestPki.h"

namespace {

using namespace ddd::sign;
using ddd::testing::hexString;
using ddd::testing::runOpenSsl;

// Keeps the low eight bits of each draw. The generator is passed by reference, so successive calls
// continue one repeatable sequence.
std::vector<std::uint8_t> randomBytes(std::mt19937& rng, std::size_t n) {
    std::vector<std::uint8_t> out(n);
    for (auto& b : out) b = static_cast<std::uint8_t>(rng());
    return out;
}

// The stream is flushed and closed when the function returns, so the command started next sees the
// complete file.
void writeFile(const std::filesystem::path& p, std::span<const std::uint8_t> bytes) {
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// A file that cannot be opened gives an empty vector, which the size and parse checks of the
// callers then catch.
std::vector<std::uint8_t> openSslCrossCheckReadFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Gives each test its own temporary directory and generator. Data passes to the command line
// through files with fixed names in that directory, and each round overwrites those of the round
// before.
class OpenSslCrossCheck : public ::testing::Test {
  protected:
    // Skipping in SetUp also keeps the test body from running, so the tests need no check of their
    // own.
    void SetUp() override {
        if (!ddd::testing::openSslAvailable()) GTEST_SKIP() << "openssl not on PATH";
    }
    ddd::testing::TempDir dir;
    // The fixed seed makes the inputs repeatable, and as the fixture is built anew for each test
    // they do not depend on test order. The keys come from openssl and differ from run to run.
    std::mt19937 rng{20240607};
};

// Compares four hashes at the lengths where the padding changes shape.
TEST_F(OpenSslCrossCheck, HashesAtThePaddingBoundaries) {
    // SHA-1 and SHA-256 add one marker byte and an 8-byte length to 64-byte blocks: 55 + 9 = 64
    // just fits, 56 needs another block. SHA-384 and SHA-512 add 1 + 16 bytes to 128-byte blocks,
    // so the same step lies between 111 and 112.
    for (std::size_t n : {0, 1, 55, 56, 63, 64, 111, 112, 127, 128, 1000}) {
        const auto data = randomBytes(rng, n);
        writeFile(dir.path() / "m.bin", data);
        const std::pair<const char*, std::vector<std::uint8_t>> digests[] = {
            {"sha1", ddd::sha1(data)},
            {"sha256", ddd::sha256(data)},
            {"sha384", ddd::sha384(data)},
            {"sha512", ddd::sha512(data)}};
        for (const auto& [name, ours] : digests) {
            const auto out = runOpenSsl(dir.path(), std::string("dgst -") + name + " -r m.bin");
            ASSERT_TRUE(out.has_value());
            // With -r the digest comes first on the line, followed by a space and the file name.
            EXPECT_EQ(out->substr(0, out->find(' ')), hexString(ours)) << name << " " << n;
        }
    }
}

TEST_F(OpenSslCrossCheck, RsaPublicOperationAndSignatures) {
    // The empty option leaves openssl's default exponent 65537; -3 asks for exponent 3.
    for (const char* option : {"", "-3"}) {
        ASSERT_TRUE(runOpenSsl(dir.path(), std::string("genrsa ") + option + " -out k.pem 1024"));
        auto modulusText = runOpenSsl(dir.path(), "rsa -in k.pem -noout -modulus");
        ASSERT_TRUE(modulusText.has_value());
        // The output is a label, an equals sign and the number in hex. 1024 bits are 256 digits,
        // and the fixed count also drops the line end.
        const std::string hex = modulusText->substr(modulusText->find('=') + 1, 256);
        const auto modulus = ddd::testing::unhex(hex);
        // The exponent is a big-endian field of eight bytes: 3 goes into the last one, and 65537 =
        // 0x010001 sets bytes 5 and 7.
        std::vector<std::uint8_t> exponent(8, 0);
        if (std::string(option) == "-3") {
            exponent[7] = 3;
        } else {
            exponent[5] = 1, exponent[7] = 1;  // 65537
        }
        const Gen1Key key = makeGen1Key(modulus, exponent);
        ASSERT_TRUE(key.usable);
        for (int i = 0; i < 4; ++i) {
            auto input = randomBytes(rng, 128);
            // The modulus has its top bit set, so clearing the input's top bit keeps it below n,
            // as the raw operation requires.
            input[0] &= 0x7F;  // below n
            writeFile(dir.path() / "in.bin", input);
            // Without padding, verifyrecover is the bare public operation, input to the power e
            // modulo n, and can be compared byte for byte.
            ASSERT_TRUE(runOpenSsl(dir.path(),
                                   "pkeyutl -verifyrecover -inkey k.pem -pkeyopt "
                                   "rsa_padding_mode:none -in in.bin -out out.bin"));
            std::array<std::uint8_t, 128> ours{};
            ASSERT_TRUE(rsaPublicOp(key, input, ours));
            EXPECT_EQ(hexString(ours),
                      hexString(openSslCrossCheckReadFile(dir.path() / "out.bin")));

            // The length runs from 1 to 3000. It is never 0, so the remainder by the size below is
            // defined.
            const auto data = randomBytes(rng, 1 + rng() % 3000);
            writeFile(dir.path() / "data.bin", data);
            ASSERT_TRUE(runOpenSsl(dir.path(), "dgst -sha1 -sign k.pem -out sig.bin data.bin"));
            const auto sig = openSslCrossCheckReadFile(dir.path() / "sig.bin");
            EXPECT_EQ(verifyGen1Signature(key, data, sig), SignatureCheck::VALID);
            auto changed = data;
            changed[rng() % changed.size()] ^= 0x04;
            // The signature still opens to a well-formed block under the right key, so the failure
            // must be reported as a digest difference and not as bad encoding.
            EXPECT_EQ(verifyGen1Signature(key, changed, sig), SignatureCheck::HASH_MISMATCH);
        }
    }
}

TEST_F(OpenSslCrossCheck, EcdsaSignaturesOnEveryCurve) {
    // openssl knows the NIST curve by another name, so each pair holds our name and then theirs.
    const std::pair<const char*, const char*> curves[] = {{"brainpoolP256r1", "brainpoolP256r1"},
                                                          {"brainpoolP384r1", "brainpoolP384r1"},
                                                          {"brainpoolP512r1", "brainpoolP512r1"},
                                                          {"nistP256", "prime256v1"}};
    for (const auto& [ours, theirs] : curves) {
        SCOPED_TRACE(ours);
        const Curve& curve = *curveByName(ours);
        ASSERT_TRUE(runOpenSsl(
            dir.path(), std::string("ecparam -name ") + theirs + " -genkey -noout -out ec.pem"));
        ASSERT_TRUE(runOpenSsl(dir.path(), "ec -in ec.pem -pubout -outform DER -out pub.der"));
        const auto der = openSslCrossCheckReadFile(dir.path() / "pub.der");
        // An uncompressed point is one prefix byte and two coordinates: 65 bytes for 256 bits, 97
        // for 384 and 129 for 512. The DER public key ends with the point, so the last bytes are
        // enough and the header need not be parsed.
        const std::size_t pointSize = 2 * ((curve.bits + 7) / 8) + 1;
        ASSERT_GE(der.size(), pointSize);
        EcPoint q;
        ASSERT_TRUE(decodeEcPoint(curve, std::span(der).last(pointSize), q));
        // The digest must be the one hashForBits picks for the same curve size, or the two sides
        // would sign and verify different values.
        const char* digest = curve.bits == 256   ? "-sha256"
                             : curve.bits == 384 ? "-sha384"
                                                 : "-sha512";
        for (int i = 0; i < 3; ++i) {
            const auto data = randomBytes(rng, 1 + rng() % 500);
            writeFile(dir.path() / "data.bin", data);
            ASSERT_TRUE(runOpenSsl(
                dir.path(), std::string("dgst ") + digest + " -sign ec.pem -out sig.der data.bin"));
            // SEQUENCE { INTEGER r, INTEGER s }
            const auto sig = openSslCrossCheckReadFile(dir.path() / "sig.der");
            BerTlvElement seq, r, s;
            ASSERT_TRUE(readBerTlv(sig, 0, seq));
            // Offsets from the reader are relative to the span it was given. Cutting out the
            // sequence body first lets r start at 0 and s at the end of r.
            const auto body = std::span(sig).subspan(seq.valueOffset, seq.valueLength);
            ASSERT_TRUE(readBerTlv(body, 0, r));
            ASSERT_TRUE(readBerTlv(body, r.endOffset, s));
            // DER integers vary in length: a zero byte precedes a value whose top bit is set, and
            // small values are shorter. Reading them as numbers avoids assuming fixed halves.
            const BigInt rv = bigFromBytes(body.subspan(r.valueOffset, r.valueLength));
            const BigInt sv = bigFromBytes(body.subspan(s.valueOffset, s.valueLength));
            const auto hash = hashForBits(curve.bits, data);
            EXPECT_TRUE(ecdsaVerify(curve, q, hash, rv, sv));
            auto other = hash;
            // The digest is as long as the curve's size, so none of it is cut off and a flip in
            // any byte changes the value that is verified.
            other[rng() % other.size()] ^= 0x10;
            EXPECT_FALSE(ecdsaVerify(curve, q, other, rv, sv));
        }
    }
}

}  // namespace
