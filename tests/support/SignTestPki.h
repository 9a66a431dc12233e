#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ddd/tacho/BigInt.h"
#include "ddd/tacho/Ecc.h"

// A throwaway public-key hierarchy for tests: it signs first-generation (RSA) and
// second-generation (ECDSA) certificates and data so that tests can build downloads with valid
// and broken signatures. The private keys below were generated for these tests only and protect
// nothing; signing uses the system's own big-integer and curve code and needs no outside tool.
namespace ddd::testing {

std::vector<std::uint8_t> unhex(std::string_view hex);
std::string hexString(std::span<const std::uint8_t> bytes);

struct TestRsaKey {
    ddd::sign::BigInt n, e, d;
    std::vector<std::uint8_t> modulusBytes() const;   // 128
    std::vector<std::uint8_t> exponentBytes() const;  // 8
    // 144 bytes: reference, modulus, exponent (the form of the European public key).
    std::vector<std::uint8_t> publicKey144(std::span<const std::uint8_t, 8> reference) const;
};

// Three distinct 1024-bit keys: 0 plays the European root, 1 a member state, 2 a card or unit.
const TestRsaKey& testRsaKey(int index);

// s^d mod n over exactly 128 bytes.
std::vector<std::uint8_t> rsaPrivateOp(const TestRsaKey& key, std::span<const std::uint8_t> in);
// PKCS #1 v1.5 over SHA-1, 128 bytes.
std::vector<std::uint8_t> signGen1(const TestRsaKey& key, std::span<const std::uint8_t> data);

struct Gen1CertFields {
    std::array<std::uint8_t, 8> car{};
    std::array<std::uint8_t, 7> cha{0xFF, 0x54, 0x41, 0x43, 0x48, 0x4F, 0x00};
    std::uint32_t endOfValidity = 0xFFFFFFFF;
    std::array<std::uint8_t, 8> chr{};
};
// A 194-byte certificate of `subject` signed with message recovery by `issuer`.
std::vector<std::uint8_t> makeGen1Certificate(const TestRsaKey& issuer, const Gen1CertFields& f,
                                              const TestRsaKey& subject);

struct TestEcKey {
    const ddd::sign::Curve* curve = nullptr;
    ddd::sign::BigInt d;
    ddd::sign::EcPoint q;
    std::vector<std::uint8_t> encodedPoint() const;  // 04 || x || y
};

// A key on the named curve with a private scalar derived from the seed text.
TestEcKey makeTestEcKey(std::string_view curveName, std::string_view seed);
// r || s, each ceil(bits/8) bytes, over the hash that goes with the key's curve.
std::vector<std::uint8_t> signGen2(const TestEcKey& key, std::span<const std::uint8_t> data);

struct Gen2CertFields {
    std::array<std::uint8_t, 8> car{};
    std::array<std::uint8_t, 8> chr{};
    std::array<std::uint8_t, 7> cha{0xFF, 0x53, 0x4D, 0x52, 0x44, 0x54, 0x0E};
    std::uint32_t validFrom = 0x5B21E000;   // 2018-06-14
    std::uint32_t validUntil = 0x9F000000;  // 2054
};
// A CV certificate (7F21) of `subject`'s public key, signed by `issuer`.
std::vector<std::uint8_t> makeGen2Certificate(const TestEcKey& issuer, const Gen2CertFields& f,
                                              const TestEcKey& subject);
// The encoding of one BER-TLV element with a short or long length.
std::vector<std::uint8_t> berTlv(std::uint32_t tag, std::span<const std::uint8_t> value);

}  // namespace ddd::testing
