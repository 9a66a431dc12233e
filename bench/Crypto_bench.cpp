// Signature verification costs, each beside the platform's libcrypto doing the same work in the
// same process. The "vs_openssl" benchmarks alternate one call of ours with one call of
// libcrypto's and report both mean times and their ratio (ours / libcrypto), so that other load
// on the machine hits both sides alike. The reported time is ours.
#include <benchmark/benchmark.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <openssl/sha.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "bench/Smoke.h"
#include "ddd/tacho/Ecc.h"
#include "ddd/tacho/Rsa.h"
#include "ddd/tacho/Sha.h"
#include "ddd/tacho/VerifyCard.h"
#include "tests/support/CardWriter.h"
#include "tests/support/SignTestPki.h"
#include "tests/support/SignedDownloads.h"

namespace {

using namespace ddd::sign;
using Clock = std::chrono::steady_clock;

// Runs `ours` and `theirs` in turn (the order swapping every iteration), `batch` calls each per
// iteration, and reports both mean times per call and the ratio of the totals.
template <typename Ours, typename Theirs>
void sideBySide(benchmark::State& state, int batch, Ours ours, Theirs theirs) {
    double oursSeconds = 0, theirSeconds = 0;
    bool oursFirst = true;
    const auto timed = [batch](auto& f) {
        const auto start = Clock::now();
        for (int i = 0; i < batch; ++i) f();
        return std::chrono::duration<double>(Clock::now() - start).count();
    };
    for (auto _ : state) {
        double a = 0, b = 0;
        if (oursFirst) {
            a = timed(ours);
            b = timed(theirs);
        } else {
            b = timed(theirs);
            a = timed(ours);
        }
        oursFirst = !oursFirst;
        oursSeconds += a;
        theirSeconds += b;
        state.SetIterationTime(a / batch);
    }
    const double calls = static_cast<double>(state.iterations()) * batch;
    state.counters["ours_us"] = oursSeconds / calls * 1e6;
    state.counters["openssl_us"] = theirSeconds / calls * 1e6;
    state.counters["ratio"] = theirSeconds > 0 ? oursSeconds / theirSeconds : 0;
}

std::vector<std::uint8_t> messageOf(std::size_t size) {
    std::vector<std::uint8_t> data(size);
    for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<std::uint8_t>(i * 131 + 7);
    return data;
}

// Small messages need a batch so that the clock's own cost stays out of the figures.
int batchFor(std::size_t size) { return size < 4096 ? 64 : 4; }

// One digest of ours against libcrypto's one-shot function for the same algorithm.
template <typename Ours, typename Theirs>
void digestSideBySide(benchmark::State& state, Ours ours, Theirs theirs) {
    const auto data = messageOf(static_cast<std::size_t>(state.range(0)));
    unsigned char md[EVP_MAX_MD_SIZE];
    sideBySide(
        state, batchFor(data.size()), [&] { benchmark::DoNotOptimize(ours(data)); },
        [&] { benchmark::DoNotOptimize(theirs(data.data(), data.size(), md)); });
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

// Each iteration reports one call of its batch, so the library runs a batch's count of calls per
// call its minimum time asks for: a smoke run takes a fixed count instead (seconds each before).
void digestRuns(benchmark::internal::Benchmark* b) {
    b->Arg(64)->Arg(1024)->Arg(16384)->UseManualTime();
    if (ddd::bench::smokeRun()) b->Iterations(100);
}

void BM_Sha1_vs_openssl(benchmark::State& state) { digestSideBySide(state, ddd::sha1, SHA1); }
BENCHMARK(BM_Sha1_vs_openssl)->Apply(digestRuns);

void BM_Sha256_vs_openssl(benchmark::State& state) { digestSideBySide(state, ddd::sha256, SHA256); }
BENCHMARK(BM_Sha256_vs_openssl)->Apply(digestRuns);

struct PkeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
    void operator()(EVP_PKEY_CTX* c) const { EVP_PKEY_CTX_free(c); }
};

// libcrypto's verifier for a public point on a named group, ready for EVP_PKEY_verify.
std::unique_ptr<EVP_PKEY_CTX, PkeyFree> opensslVerifier(const char* group,
                                                        std::vector<std::uint8_t> point) {
    std::string name = group;
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_PKEY_PARAM_GROUP_NAME, name.data(), 0),
        OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PUB_KEY, point.data(), point.size()),
        OSSL_PARAM_construct_end()};
    std::unique_ptr<EVP_PKEY_CTX, PkeyFree> make(
        EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr));
    EVP_PKEY* raw = nullptr;
    if (!make || EVP_PKEY_fromdata_init(make.get()) != 1 ||
        EVP_PKEY_fromdata(make.get(), &raw, EVP_PKEY_PUBLIC_KEY, params) != 1) {
        return nullptr;
    }
    std::unique_ptr<EVP_PKEY, PkeyFree> key(raw);
    std::unique_ptr<EVP_PKEY_CTX, PkeyFree> ctx(EVP_PKEY_CTX_new(key.get(), nullptr));
    if (!ctx || EVP_PKEY_verify_init(ctx.get()) != 1) return nullptr;
    return ctx;
}

// r || s as the DER SEQUENCE libcrypto takes.
std::vector<std::uint8_t> derSignature(std::span<const std::uint8_t> rs) {
    const std::size_t half = rs.size() / 2;
    ECDSA_SIG* sig = ECDSA_SIG_new();
    ECDSA_SIG_set0(sig, BN_bin2bn(rs.data(), static_cast<int>(half), nullptr),
                   BN_bin2bn(rs.data() + half, static_cast<int>(half), nullptr));
    unsigned char* der = nullptr;
    const int length = i2d_ECDSA_SIG(sig, &der);
    std::vector<std::uint8_t> out(der, der + (length > 0 ? length : 0));
    OPENSSL_free(der);
    ECDSA_SIG_free(sig);
    return out;
}

// One ECDSA verification on our curve `curveName` against libcrypto's group `opensslGroup`.
void ecdsaSideBySide(benchmark::State& state, const char* curveName, const char* opensslGroup) {
    const auto key = ddd::testing::makeTestEcKey(curveName, "bench");
    const std::vector<std::uint8_t> data(64, 0x5A);
    const auto sig = ddd::testing::signGen2(key, data);
    const auto hash = hashForBits(key.curve->bits, data);
    const std::size_t half = sig.size() / 2;
    const BigInt r = bigFromBytes(std::span(sig).first(half));
    const BigInt s = bigFromBytes(std::span(sig).subspan(half));
    const auto verifier = opensslVerifier(opensslGroup, key.encodedPoint());
    const auto der = derSignature(sig);
    if (!verifier || !ecdsaVerify(*key.curve, key.q, hash, r, s) ||
        EVP_PKEY_verify(verifier.get(), der.data(), der.size(), hash.data(), hash.size()) != 1) {
        state.SkipWithError("reference signature does not verify");
        return;
    }
    sideBySide(
        state, 1, [&] { benchmark::DoNotOptimize(ecdsaVerify(*key.curve, key.q, hash, r, s)); },
        [&] {
            benchmark::DoNotOptimize(
                EVP_PKEY_verify(verifier.get(), der.data(), der.size(), hash.data(), hash.size()));
        });
}

void BM_EcdsaVerifyP256_vs_openssl(benchmark::State& state) {
    ecdsaSideBySide(state, "nistP256", "prime256v1");
}
BENCHMARK(BM_EcdsaVerifyP256_vs_openssl)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_EcdsaVerifyBrainpoolP256r1_vs_openssl(benchmark::State& state) {
    ecdsaSideBySide(state, "brainpoolP256r1", "brainpoolP256r1");
}
BENCHMARK(BM_EcdsaVerifyBrainpoolP256r1_vs_openssl)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_EcdsaVerifyBrainpoolP384r1_vs_openssl(benchmark::State& state) {
    ecdsaSideBySide(state, "brainpoolP384r1", "brainpoolP384r1");
}
BENCHMARK(BM_EcdsaVerifyBrainpoolP384r1_vs_openssl)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_EcdsaVerifyBrainpoolP512r1_vs_openssl(benchmark::State& state) {
    ecdsaSideBySide(state, "brainpoolP512r1", "brainpoolP512r1");
}
BENCHMARK(BM_EcdsaVerifyBrainpoolP512r1_vs_openssl)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_Rsa1024PublicOperation(benchmark::State& state) {
    const auto& k = ddd::testing::testRsaKey(2);
    const Gen1Key key = makeGen1Key(k.modulusBytes(), k.exponentBytes());
    std::vector<std::uint8_t> input(128, 0x33);
    std::array<std::uint8_t, 128> out{};
    for (auto _ : state) {
        benchmark::DoNotOptimize(rsaPublicOp(key, input, out));
    }
}
BENCHMARK(BM_Rsa1024PublicOperation)->Unit(benchmark::kMicrosecond);

// A full second-generation card (both application blocks, a year of activity, about 67 KB)
// signed by the test hierarchy: every EF of both generations is checked.
void BM_FullGen2CardCheck(benchmark::State& state) {
    const auto bytes = ddd::testing::signCardDownload(ddd::testing::fullGen2DriverCard());
    const auto& h = ddd::testing::testHierarchy();
    for (auto _ : state) {
        const auto report = ddd::sign::verifyCard(bytes, h.gen2Store, &h.gen1Store);
        if (report.verdict != ddd::SignatureVerdict::VERIFIED) state.SkipWithError("not verified");
        benchmark::DoNotOptimize(report);
    }
}
BENCHMARK(BM_FullGen2CardCheck)->Unit(benchmark::kMillisecond);

}  // namespace
