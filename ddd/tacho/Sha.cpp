/*
 * Computes SHA-1, SHA-256, SHA-384 and SHA-512 digests of a whole message in one call. Each digest
 * starts from its own initial words, runs them through hashMessage with a matching block function,
 * and turns the final words into bytes with storeWords. SHA-1 and SHA-256 first choose between a
 * portable block function and one using the x86 SHA extensions, while the two longer digests have
 * a single portable path. Working state lives on the caller's stack; the one thing kept between
 * calls is the cached CPU check. The key-size functions at the end map a size in bits to one of
 * these digests or to its length.
 */
#include "ddd/tacho/Sha.h"

#include <array>
#include <cstring>

#include "ddd/tacho/ShaBlocks.h"

#if defined(DDD_HAVE_SHA_NI)
#include <cpuid.h>
#endif

namespace ddd {
namespace {

// Feeds the whole blocks of the message to `compress`, then its tail padded with 0x80, zeros
// and the bit length (lengthBytes wide, big-endian) to one or two blocks. The message itself is
// not copied.
template <typename Word, typename Compress>
void hashMessage(Word* state, std::span<const std::uint8_t> data, std::size_t block,
                 std::size_t lengthBytes, Compress compress) {
    // The block function updates state in place, so the whole blocks must be compressed before the
    // tail, and state must already hold the initial words.
    const std::size_t size = data.size();
    const std::size_t whole = size / block;
    if (whole > 0) compress(state, data.data(), whole);
    // 256 bytes hold two blocks of the larger size, 128. Zero filling matters: it supplies the
    // padding between 0x80 and the length, and nothing later clears those bytes.
    std::array<std::uint8_t, 256> tail{};
    const std::size_t rest = size - whole * block;
    // The test also keeps memcpy away from the possibly null pointer of an empty span.
    if (rest > 0) std::memcpy(tail.data(), data.data() + whole * block, rest);
    tail[rest] = 0x80;
    // The 0x80 byte and the length must fit behind the rest, otherwise a second block is needed.
    // With 64-byte blocks and an 8-byte length, a rest of 55 gives 55 + 1 + 8 = 64 and one block;
    // a rest of 56 gives 65 and two blocks.
    const std::size_t tailBlocks = rest + 1 + lengthBytes <= block ? 1 : 2;
    const std::size_t end = tailBlocks * block;
    const std::uint64_t bits = static_cast<std::uint64_t>(size) * 8u;
    // Writes the low byte last. A 3-byte message has 24 bits, so its final byte is 0x18. Only
    // eight bytes are written; for a 16-byte length field the upper eight stay zero from the
    // initialisation.
    for (int i = 0; i < 8; ++i) tail[end - 1 - i] = static_cast<std::uint8_t>(bits >> (8 * i));
    compress(state, tail.data(), tailBlocks);
}

// The rotations need n strictly between 0 and the word width, because a shift by the full width is
// undefined. The calls here pass constants within that range.
std::uint32_t rotl32(std::uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }
std::uint32_t rotr32(std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }
std::uint64_t rotr64(std::uint64_t x, int n) { return (x >> n) | (x << (64 - n)); }

// Assembles the word byte by byte, so neither host byte order nor the alignment of p matters. Each
// byte is widened before the shift, which keeps the top byte out of a signed int.
std::uint32_t load32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           std::uint32_t{p[3]};
}

std::uint64_t load64(const std::uint8_t* p) {
    return (std::uint64_t{load32(p)} << 32) | load32(p + 4);
}

// Writes words with their high byte first, whatever the host order. For 32-bit words, byte 5 comes
// from word 1 shifted right by 8 * (4 - 1 - 1) = 16. A byte count below the full state simply cuts
// off the last words.
template <typename Word>
std::vector<std::uint8_t> storeWords(const Word* words, std::size_t bytes) {
    std::vector<std::uint8_t> out(bytes);
    for (std::size_t i = 0; i < bytes; ++i) {
        const Word w = words[i / sizeof(Word)];
        out[i] = static_cast<std::uint8_t>(w >> (8 * (sizeof(Word) - 1 - i % sizeof(Word))));
    }
    return out;
}

// Indexed by round number, so the order of the entries is part of the algorithm.
constexpr std::array<std::uint64_t, 80> kSha512Round = {
    0x428a2f98d728ae22, 0x7137449123ef65cd, 0xb5c0fbcfec4d3b2f, 0xe9b5dba58189dbbc,
    0x3956c25bf348b538, 0x59f111f1b605d019, 0x923f82a4af194f9b, 0xab1c5ed5da6d8118,
    0xd807aa98a3030242, 0x12835b0145706fbe, 0x243185be4ee4b28c, 0x550c7dc3d5ffb4e2,
    0x72be5d74f27b896f, 0x80deb1fe3b1696b1, 0x9bdc06a725c71235, 0xc19bf174cf692694,
    0xe49b69c19ef14ad2, 0xefbe4786384f25e3, 0x0fc19dc68b8cd5b5, 0x240ca1cc77ac9c65,
    0x2de92c6f592b0275, 0x4a7484aa6ea6e483, 0x5cb0a9dcbd41fbd4, 0x76f988da831153b5,
    0x983e5152ee66dfab, 0xa831c66d2db43210, 0xb00327c898fb213f, 0xbf597fc7beef0ee4,
    0xc6e00bf33da88fc2, 0xd5a79147930aa725, 0x06ca6351e003826f, 0x142929670a0e6e70,
    0x27b70a8546d22ffc, 0x2e1b21385c26c926, 0x4d2c6dfc5ac42aed, 0x53380d139d95b3df,
    0x650a73548baf63de, 0x766a0abb3c77b2a8, 0x81c2c92e47edaee6, 0x92722c851482353b,
    0xa2bfe8a14cf10364, 0xa81a664bbc423001, 0xc24b8b70d0f89791, 0xc76c51a30654be30,
    0xd192e819d6ef5218, 0xd69906245565a910, 0xf40e35855771202a, 0x106aa07032bbd1b8,
    0x19a4c116b8d2d0c8, 0x1e376c085141ab53, 0x2748774cdf8eeb99, 0x34b0bcb5e19b48a8,
    0x391c0cb3c5c95a63, 0x4ed8aa4ae3418acb, 0x5b9cca4f7763e373, 0x682e6ff3d6b2b8a3,
    0x748f82ee5defb2fc, 0x78a5636f43172f60, 0x84c87814a1f0ab72, 0x8cc702081a6439ec,
    0x90befffa23631e28, 0xa4506cebde82bde9, 0xbef9a3f7b2c67915, 0xc67178f2e372532b,
    0xca273eceea26619c, 0xd186b8c721c0c207, 0xeada7dd6cde0eb1e, 0xf57d4f7fee6ed178,
    0x06f067aa72176fba, 0x0a637dc5a2c898a6, 0x113f9804bef90dae, 0x1b710b35131c471b,
    0x28db77f523047d84, 0x32caab7b40c72493, 0x3c9ebe0a15c9bebc, 0x431d67c49c100d4c,
    0x4cc5d4becb3e42b6, 0x597f299cfc657e2a, 0x5fcb6fab3ad6faec, 0x6c44198c4a475817};

// Consumes 128 bytes per block and carries the result in h from one block to the next. The
// schedule w can be reused because each block overwrites its 80 words.
void sha512Blocks(std::uint64_t* h, const std::uint8_t* data, std::size_t blocks) {
    std::array<std::uint64_t, 80> w{};
    for (; blocks > 0; --blocks, data += 128) {
        for (int t = 0; t < 16; ++t) w[t] = load64(data + 8 * t);
        // Each new word depends on earlier ones, the nearest being w[t - 2], so t has to run
        // upwards.
        for (int t = 16; t < 80; ++t) {
            const std::uint64_t s0 = rotr64(w[t - 15], 1) ^ rotr64(w[t - 15], 8) ^ (w[t - 15] >> 7);
            const std::uint64_t s1 = rotr64(w[t - 2], 19) ^ rotr64(w[t - 2], 61) ^ (w[t - 2] >> 6);
            w[t] = w[t - 16] + s0 + w[t - 7] + s1;
        }
        // The rounds work on copies because the old state is still needed for the additions after
        // the loop.
        std::uint64_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6],
                      hh = h[7];
        for (int t = 0; t < 80; ++t) {
            const std::uint64_t t1 = hh + (rotr64(e, 14) ^ rotr64(e, 18) ^ rotr64(e, 41)) +
                                     ((e & f) ^ (~e & g)) + kSha512Round[t] + w[t];
            const std::uint64_t t2 =
                (rotr64(a, 28) ^ rotr64(a, 34) ^ rotr64(a, 39)) + ((a & b) ^ (a & c) ^ (b & c));
            // Moves the variables along from the last to the first, so each old value is read
            // before it is overwritten. In particular, e must take d + t1 before d receives c.
            hh = g;
            g = f;
            f = e;
            e = d + t1;
            d = c;
            c = b;
            b = a;
            a = t1 + t2;
        }
        // Adds the block's result to the state it started from; unsigned wrap-around is the
        // modular addition the algorithm requires.
        h[0] += a, h[1] += b, h[2] += c, h[3] += d, h[4] += e, h[5] += f, h[6] += g, h[7] += hh;
    }
}

// SHA-384 and SHA-512 share this computation; only the initial words and the digest length
// differ (64 bytes writes all eight words, any other length the first six).
std::vector<std::uint8_t> sha512Family(std::span<const std::uint8_t> data,
                                       const std::array<std::uint64_t, 8>& init,
                                       std::size_t digestLength) {
    // Works on a copy, since the block function changes the words it is given.
    std::array<std::uint64_t, 8> h = init;
    hashMessage(h.data(), data, 128, 16, sha512Blocks);
    return storeWords(h.data(), digestLength == 64 ? 64 : 48);
}

bool detectShaExtensions() {
#if defined(DDD_HAVE_SHA_NI)
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return false;
    // Both flags are taken out now because the next query overwrites ecx. The extension block
    // functions also use SSSE3 and SSE4.1 instructions, so the SHA bit alone is not enough.
    const bool ssse3 = (ecx & (1u << 9)) != 0;
    const bool sse41 = (ecx & (1u << 19)) != 0;
    if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) == 0) return false;
    const bool sha = (ebx & (1u << 29)) != 0;
    return ssse3 && sse41 && sha;
#else
    return false;
#endif
}

// Asking for the extensions is not sufficient: the CPU must report them too, since running those
// instructions without support would fault.
bool useExtensions(sha::ShaPath path) {
    return path == sha::ShaPath::shaExtensions && sha::shaExtensionsAvailable();
}

}  // namespace

namespace sha {

// The extern declaration in the header gives this const array external linkage, which the
// extension code needs to reach it. That code loads four consecutive entries for each group of
// four rounds.
const std::uint32_t kSha256Round[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

bool shaExtensionsAvailable() {
    // The static is initialised once, on first use, and the language makes that initialisation
    // thread-safe; later calls only read the result.
    static const bool available = detectShaExtensions();
    return available;
}

ShaPath fastestShaPath() {
    return shaExtensionsAvailable() ? ShaPath::shaExtensions : ShaPath::portable;
}

// Handles 64-byte blocks with five state words. The 80 rounds fall into four stages of 20, each
// with its own mixing function f and constant k.
void sha1BlocksPortable(std::uint32_t* h, const std::uint8_t* data, std::size_t blocks) {
    std::array<std::uint32_t, 80> w{};
    for (; blocks > 0; --blocks, data += 64) {
        for (int t = 0; t < 16; ++t) w[t] = load32(data + 4 * t);
        // Takes the exclusive or of four earlier words and rotates it by one; the nearest is w[t -
        // 3], so the words must be built in ascending order.
        for (int t = 16; t < 80; ++t) w[t] = rotl32(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);
        std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
        for (int t = 0; t < 80; ++t) {
            std::uint32_t f, k;
            if (t < 20) {
                f = (b & c) | (~b & d), k = 0x5a827999;
            } else if (t < 40) {
                f = b ^ c ^ d, k = 0x6ed9eba1;
            } else if (t < 60) {
                f = (b & c) | (b & d) | (c & d), k = 0x8f1bbcdc;
            } else {
                f = b ^ c ^ d, k = 0xca62c1d6;
            }
            // Computed before the variables move, because it needs the old a and e.
            const std::uint32_t temp = rotl32(a, 5) + f + e + k + w[t];
            e = d;
            d = c;
            c = rotl32(b, 30);
            b = a;
            a = temp;
        }
        h[0] += a, h[1] += b, h[2] += c, h[3] += d, h[4] += e;
    }
}

// Same shape as sha512Blocks, but with 32-bit words, 64-byte blocks, 64 rounds and different
// rotation distances.
void sha256BlocksPortable(std::uint32_t* h, const std::uint8_t* data, std::size_t blocks) {
    std::array<std::uint32_t, 64> w{};
    for (; blocks > 0; --blocks, data += 64) {
        for (int t = 0; t < 16; ++t) w[t] = load32(data + 4 * t);
        for (int t = 16; t < 64; ++t) {
            const std::uint32_t s0 =
                rotr32(w[t - 15], 7) ^ rotr32(w[t - 15], 18) ^ (w[t - 15] >> 3);
            const std::uint32_t s1 = rotr32(w[t - 2], 17) ^ rotr32(w[t - 2], 19) ^ (w[t - 2] >> 10);
            w[t] = w[t - 16] + s0 + w[t - 7] + s1;
        }
        std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6],
                      hh = h[7];
        for (int t = 0; t < 64; ++t) {
            // t1 feeds both the new e and the new a, while t2 enters only a; both must be ready
            // before any variable moves.
            const std::uint32_t t1 = hh + (rotr32(e, 6) ^ rotr32(e, 11) ^ rotr32(e, 25)) +
                                     ((e & f) ^ (~e & g)) + kSha256Round[t] + w[t];
            const std::uint32_t t2 =
                (rotr32(a, 2) ^ rotr32(a, 13) ^ rotr32(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
            hh = g;
            g = f;
            f = e;
            e = d + t1;
            d = c;
            c = b;
            b = a;
            a = t1 + t2;
        }
        h[0] += a, h[1] += b, h[2] += c, h[3] += d, h[4] += e, h[5] += f, h[6] += g, h[7] += hh;
    }
}

std::vector<std::uint8_t> sha1On(ShaPath path, std::span<const std::uint8_t> data) {
    std::array<std::uint32_t, 5> h = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476, 0xc3d2e1f0};
    // The length field is 8 bytes for 64-byte blocks. Both block functions share one signature, so
    // padding and output are the same on either path.
    hashMessage(h.data(), data, 64, 8, useExtensions(path) ? sha1BlocksShaNi : sha1BlocksPortable);
    return storeWords(h.data(), 20);
}

std::vector<std::uint8_t> sha256On(ShaPath path, std::span<const std::uint8_t> data) {
    std::array<std::uint32_t, 8> h = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                      0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    hashMessage(h.data(), data, 64, 8,
                useExtensions(path) ? sha256BlocksShaNi : sha256BlocksPortable);
    return storeWords(h.data(), 32);
}

}  // namespace sha

std::vector<std::uint8_t> sha1(std::span<const std::uint8_t> data) {
    return sha::sha1On(sha::fastestShaPath(), data);
}

std::vector<std::uint8_t> sha256(std::span<const std::uint8_t> data) {
    return sha::sha256On(sha::fastestShaPath(), data);
}

// Runs the same rounds as sha512 from different initial words and keeps six of the eight result
// words, so it is not a prefix of the SHA-512 digest.
std::vector<std::uint8_t> sha384(std::span<const std::uint8_t> data) {
    return sha512Family(
        data,
        {0xcbbb9d5dc1059ed8, 0x629a292a367cd507, 0x9159015a3070dd17, 0x152fecd8f70e5939,
         0x67332667ffc00b31, 0x8eb44a8768581511, 0xdb0c2e0d64f98fa7, 0x47b5481dbefa4fa4},
        48);
}

std::vector<std::uint8_t> sha512(std::span<const std::uint8_t> data) {
    return sha512Family(
        data,
        {0x6a09e667f3bcc908, 0xbb67ae8584caa73b, 0x3c6ef372fe94f82b, 0xa54ff53a5f1d36f1,
         0x510e527fade682d1, 0x9b05688c2b3e6c1f, 0x1f83d9abfb41bd6b, 0x5be0cd19137e2179},
        64);
}

}  // namespace ddd

namespace ddd::sign {

// Must accept the same sizes as digestSizeForBits, so that the vector's length equals the number
// given there. For 521 both lead to 64 bytes.
std::vector<std::uint8_t> hashForBits(std::uint32_t bits, std::span<const std::uint8_t> data) {
    switch (bits) {
        case 256:
            return sha256(data);
        case 384:
            return sha384(data);
        case 512:
        case 521:
            return sha512(data);
        default:
            return {};
    }
}

// Gives the length without hashing anything; 0 matches the empty vector that hashForBits returns
// for the same sizes.
std::uint64_t digestSizeForBits(std::uint32_t bits) {
    switch (bits) {
        case 256:
            return 32;
        case 384:
            return 48;
        case 512:
        case 521:
            return 64;
        default:
            return 0;
    }
}

}  // namespace ddd::sign
