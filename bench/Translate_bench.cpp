// Cost of one report-text lookup: every label, row and note of a document passes through it.
#include <benchmark/benchmark.h>

#include <string>

#include "ddd/report/text/Translate.h"

namespace {

void BM_TranslateFound(benchmark::State& state) {
    ddd::report::LanguageScope scope("fr");
    for (auto _ : state) {
        std::string text = ddd::report::translate("Vereinigtes Königreich");
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_TranslateFound);

void BM_TranslateOrEnglishFallback(benchmark::State& state) {
    ddd::report::LanguageScope scope("uk");
    for (auto _ : state) {
        std::string text = ddd::report::translateOrEnglish("MESZ");
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_TranslateOrEnglishFallback);

}  // namespace
