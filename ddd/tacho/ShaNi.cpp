// SHA-1 and SHA-256 block functions on the x86 SHA extensions. This file alone is compiled with
// -msha -msse4.1, so it must not instantiate any inline or template code shared with other files
// (the linker could keep this copy for a CPU without those instructions): intrinsics only.
#include "ddd/tacho/ShaBlocks.h"

#if defined(DDD_HAVE_SHA_NI)
#include <immintrin.h>
#endif

namespace ddd::sha {

#if defined(DDD_HAVE_SHA_NI)

namespace {

// Four rounds of SHA-1 with a compile-time function selector.
template <int F>
inline __m128i sha1Rounds(__m128i abcd, __m128i e) {
    return _mm_sha1rnds4_epu32(abcd, e, F);
}

}  // namespace

// Message words live in four vectors m[0..3], group g (rounds 4g..4g+3) in m[g % 4]. Group G
// (from 4 on) is built from groups G-4, G-3 (sha1msg1 at group G-3), G-2 (xor at group G-2) and
// G-1 (sha1msg2 at group G-1).
void sha1BlocksShaNi(std::uint32_t* state, const std::uint8_t* data, std::size_t blocks) {
    const __m128i byteSwap = _mm_set_epi64x(0x0001020304050607LL, 0x08090a0b0c0d0e0fLL);
    __m128i abcd =
        _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0x1B);
    __m128i e0 = _mm_set_epi32(static_cast<int>(state[4]), 0, 0, 0);
    for (; blocks > 0; --blocks, data += 64) {
        const __m128i abcdSave = abcd;
        const __m128i eSave = e0;
        __m128i m[4];
        __m128i e1;
#pragma GCC unroll 20
        for (int g = 0; g < 20; ++g) {
            __m128i& w = m[g % 4];
            if (g < 4) {
                w = _mm_shuffle_epi8(
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * g)), byteSwap);
            }
            __m128i& eIn = g % 2 == 0 ? e0 : e1;
            __m128i& eOut = g % 2 == 0 ? e1 : e0;
            eIn = g == 0 ? _mm_add_epi32(eIn, w) : _mm_sha1nexte_epu32(eIn, w);
            eOut = abcd;
            if (g >= 3 && g <= 18) m[(g + 1) % 4] = _mm_sha1msg2_epu32(m[(g + 1) % 4], w);
            switch (g / 5) {
                case 0:
                    abcd = sha1Rounds<0>(abcd, eIn);
                    break;
                case 1:
                    abcd = sha1Rounds<1>(abcd, eIn);
                    break;
                case 2:
                    abcd = sha1Rounds<2>(abcd, eIn);
                    break;
                default:
                    abcd = sha1Rounds<3>(abcd, eIn);
                    break;
            }
            if (g >= 1 && g <= 16) m[(g + 3) % 4] = _mm_sha1msg1_epu32(m[(g + 3) % 4], w);
            if (g >= 2 && g <= 17) m[(g + 2) % 4] = _mm_xor_si128(m[(g + 2) % 4], w);
        }
        // After 20 groups e0 holds the working e (group 19 used e1 as input and set e0).
        e0 = _mm_sha1nexte_epu32(e0, eSave);
        abcd = _mm_add_epi32(abcd, abcdSave);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_shuffle_epi32(abcd, 0x1B));
    state[4] = static_cast<std::uint32_t>(_mm_extract_epi32(e0, 3));
}

// Group g (rounds 4g..4g+3) lives in m[g % 4]; group G (from 4 on) takes sha256msg1 of groups
// G-4 and G-3 at group G-3, then the W[t-7] words and sha256msg2 with group G-1 at group G-1.
void sha256BlocksShaNi(std::uint32_t* state, const std::uint8_t* data, std::size_t blocks) {
    const __m128i byteSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bLL, 0x0405060700010203LL);
    __m128i tmp = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0xB1);
    __m128i state1 =
        _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4)), 0x1B);
    __m128i state0 = _mm_alignr_epi8(tmp, state1, 8);  // ABEF
    state1 = _mm_blend_epi16(state1, tmp, 0xF0);       // CDGH
    for (; blocks > 0; --blocks, data += 64) {
        const __m128i abefSave = state0;
        const __m128i cdghSave = state1;
        __m128i m[4];
#pragma GCC unroll 16
        for (int g = 0; g < 16; ++g) {
            __m128i& w = m[g % 4];
            if (g < 4) {
                w = _mm_shuffle_epi8(
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * g)), byteSwap);
            }
            __m128i msg = _mm_add_epi32(
                w, _mm_loadu_si128(reinterpret_cast<const __m128i*>(kSha256Round + 4 * g)));
            state1 = _mm_sha256rnds2_epu32(state1, state0, msg);
            if (g >= 3 && g <= 14) {
                __m128i& next = m[(g + 1) % 4];
                next = _mm_add_epi32(next, _mm_alignr_epi8(w, m[(g + 3) % 4], 4));
                next = _mm_sha256msg2_epu32(next, w);
            }
            msg = _mm_shuffle_epi32(msg, 0x0E);
            state0 = _mm_sha256rnds2_epu32(state0, state1, msg);
            if (g >= 1 && g <= 12) m[(g + 3) % 4] = _mm_sha256msg1_epu32(m[(g + 3) % 4], w);
        }
        state0 = _mm_add_epi32(state0, abefSave);
        state1 = _mm_add_epi32(state1, cdghSave);
    }
    tmp = _mm_shuffle_epi32(state0, 0x1B);        // FEBA
    state1 = _mm_shuffle_epi32(state1, 0xB1);     // DCHG
    state0 = _mm_blend_epi16(tmp, state1, 0xF0);  // DCBA
    state1 = _mm_alignr_epi8(state1, tmp, 8);     // HGFE
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), state0);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), state1);
}

#else

// Without the extensions in this build the portable functions stand in; never picked at run time.
void sha1BlocksShaNi(std::uint32_t* state, const std::uint8_t* data, std::size_t blocks) {
    sha1BlocksPortable(state, data, blocks);
}

void sha256BlocksShaNi(std::uint32_t* state, const std::uint8_t* data, std::size_t blocks) {
    sha256BlocksPortable(state, data, blocks);
}

#endif

}  // namespace ddd::sha
