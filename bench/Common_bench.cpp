// Throughput of the common services that every subsystem leans on: the parallel loop's
// overhead per call and the JSON escaper over text with and without non-ASCII bytes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ddd/common/Parallel.h"
#include "ddd/common/JsonString.h"
#include "ddd/report/json/JsonWriter.h"

namespace {

void BM_ParallelForSquares(benchmark::State& state) {
    std::vector<std::uint64_t> slots(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        // Each index writes only its own slot, so the workers need no lock, and the work per item
        // is tiny beside the loop's overhead.
        ddd::parallelFor(slots.size(), [&](std::uint64_t i) { slots[i] = i * i; });
        benchmark::DoNotOptimize(slots.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
// With 64 items the cost of starting the loop dominates; 65,536 items spread it thin.
BENCHMARK(BM_ParallelForSquares)->Arg(64)->Arg(1 << 16);

void BM_AppendJsonString(benchmark::State& state) {
    std::string text;
    // Each repeat holds a two-byte character, two quotes and a tab, so both plain copying and
    // escaping are exercised.
    for (int i = 0; i < 1000; ++i) text += "Fahrer M\xC3\xBCller \"Tour\"\t";
    std::string out;
    for (auto _ : state) {
        // Clearing normally keeps the capacity, so later passes do not pay for growing the string.
        out.clear();
        ddd::report::appendJsonString(out, text);
        benchmark::DoNotOptimize(out.data());
    }
    // Counts the input bytes, not the longer escaped output.
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_AppendJsonString);

void BM_JsonWriterPretty(benchmark::State& state) {
    for (auto _ : state) {
        ddd::report::JsonWriter writer(true);
        writer.beginArray();
        for (int day = 0; day < 365; ++day) {
            writer.beforeValue();
            writer.beginObject();
            writer.field("day", day);
            // The first value runs from 540 to 599, so it is above 480 on every day.
            writer.minutePair("driving", 540 + day % 60, 480);
            writer.key("note");
            // The value goes straight into the writer's output after its key. The literal is split
            // because the b and e that follow would be read as further hex digits of the escape.
            ddd::report::appendJsonString(writer.output(),
                                          "Lenkzeit \xC3\xBC"
                                          "berschritten");
            writer.endObject();
        }
        writer.endArray();
        benchmark::DoNotOptimize(writer.output().data());
    }
}
BENCHMARK(BM_JsonWriterPretty);

}  // namespace
