// Signature verification costs; compare with `openssl speed ecdsabrp256r1 rsa1024`.
#include <benchmark/benchmark.h>

#include "ddd/tacho/Ecc.h"
#include "ddd/tacho/Rsa.h"
#include "ddd/tacho/Sha.h"
#include "ddd/tacho/VerifyCard.h"
#include "tests/support/CardWriter.h"
#include "tests/support/SignTestPki.h"
#include "tests/support/SignedDownloads.h"

namespace {

using namespace ddd::sign;

void BM_EcdsaVerifyBrainpoolP256r1(benchmark::State& state) {
    const auto key = ddd::testing::makeTestEcKey("brainpoolP256r1", "bench");
    const std::vector<std::uint8_t> data(64, 0x5A);
    const auto sig = ddd::testing::signGen2(key, data);
    const auto hash = ddd::sha256(data);
    const BigInt r = bigFromBytes(std::span(sig).first(32));
    const BigInt s = bigFromBytes(std::span(sig).subspan(32));
    for (auto _ : state) {
        benchmark::DoNotOptimize(ecdsaVerify(*key.curve, key.q, hash, r, s));
    }
}
BENCHMARK(BM_EcdsaVerifyBrainpoolP256r1)->Unit(benchmark::kMicrosecond);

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

}  // namespace

namespace {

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
