#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ddd/tacho/BigInt.h"
#include "ddd/tacho/Montgomery.h"
#include "ddd/tacho/Verdict.h"

// First-generation tachograph security: 1024-bit RSA keys, 194-byte certificates opened with
// ISO/IEC 9796-2 message recovery (SHA-1), and PKCS #1 v1.5 data signatures over SHA-1.
namespace ddd::sign {

using KeyReference = std::array<std::uint8_t, 8>;

struct Gen1Key {
    std::vector<std::uint8_t> modulusBytes;   // 128 bytes, big-endian
    std::vector<std::uint8_t> exponentBytes;  // 8 bytes, big-endian
    BigInt modulus;
    BigInt exponent;
    bool usable = false;
    // The public operation runs in Montgomery form; built with the key.
    std::optional<MontContext> montgomery;
};

struct Gen1KeyStoreEntry {
    KeyReference keyReference{};
    Gen1Key key;
};

struct Gen1KeyStore {
    std::vector<Gen1KeyStoreEntry> entries;  // in the order of adding
};

struct Gen1Certificate {
    std::uint32_t profile = 1;
    KeyReference car{};
    std::array<std::uint8_t, 7> cha{};
    std::int64_t endOfValidity = 0;  // 0: no end
    KeyReference chr{};
    Gen1Key key;
};

enum class CertificateCheck : std::uint32_t {
    VALID = 0,
    BAD_LENGTH = 1,
    KEY_UNUSABLE = 2,
    OUT_OF_RANGE = 3,
    BAD_ENCODING = 4,
    HASH_MISMATCH = 5,
    BAD_CONTENT = 6,
};

enum class SignatureCheck : std::uint32_t {
    VALID = 0,
    KEY_UNUSABLE = 1,
    BAD_LENGTH = 2,
    OUT_OF_RANGE = 3,
    BAD_ENCODING = 4,
    HASH_MISMATCH = 5,
};

// Usable only for a 1024-bit odd modulus and an odd exponent of at least 3.
Gen1Key makeGen1Key(std::span<const std::uint8_t> modulus, std::span<const std::uint8_t> exponent);
// s^e mod n as 128 bytes; false (out untouched) for an unusable key, a wrong length or s >= n.
bool rsaPublicOp(const Gen1Key& key, std::span<const std::uint8_t> input,
                 std::array<std::uint8_t, 128>& out);

// The built-in first-generation European public key: reference, modulus, exponent (144 bytes).
std::span<const std::uint8_t> europeanPublicKeyBytes();
bool addEuropeanKey(Gen1KeyStore& store, std::span<const std::uint8_t> key144);
bool europeanKeyStore(Gen1KeyStore& store);
const Gen1Key* findGen1Key(const Gen1KeyStore& store, std::span<const std::uint8_t> reference);

std::optional<KeyReference> gen1CertificateCar(std::span<const std::uint8_t> certificate);
CertificateCheck openGen1Certificate(std::span<const std::uint8_t> certificate,
                                     const Gen1Key& issuer, Gen1Certificate& out);
SignatureCheck verifyGen1Signature(const Gen1Key& key, std::span<const std::uint8_t> data,
                                   std::span<const std::uint8_t> signature);
SignatureCheck recoverGen1Digest(const Gen1Key& key, std::span<const std::uint8_t> signature,
                                 std::array<std::uint8_t, 20>& digest);

bool isTachographCha(const Gen1Certificate& certificate);
CertificateSummary summarizeGen1Certificate(const Gen1Certificate& certificate);
// 8 bytes as 16 lowercase hexadecimal digits.
std::string hexOf(std::span<const std::uint8_t, 8> bytes);
const char* signatureCheckName(SignatureCheck check);
const char* certificateCheckName(CertificateCheck check);
SignatureVerdict verdictOf(CertificateCheck check);
SignatureVerdict verdictOf(SignatureCheck check);

}  // namespace ddd::sign
