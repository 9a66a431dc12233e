// The benchmark binary's entry: the fresh-process helper mode, or the benchmarks. It ends with a
// failure when a benchmark reported an error, or the test support found a tool installed but
// broken (a browser that ends while it starts), so that a benchmark that measured nothing cannot
// pass a run (the test command's smoke run among them).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstring>
#include <iostream>
#include <mutex>

#include "bench/FirstAnalysis.h"
#include "bench/Outcome.h"
#include "tests/support/Prerequisites.h"

namespace {

// What the test support reported while the benchmarks ran; its reporter is a plain function.
std::mutex brokenLock;
std::vector<std::string> brokenReports;

void keepBroken(const std::string& what) {
    std::cerr << "broken: " << what << '\n';
    const std::lock_guard<std::mutex> hold(brokenLock);
    brokenReports.push_back(what);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], ddd::bench::kFreshAnalysisFlag) == 0) {
        return ddd::bench::runFreshAnalysis(argc, argv);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    ddd::testing::setFailureReporter(keepBroken);
    ddd::bench::ErrorTally console(::isatty(STDOUT_FILENO) != 0 ? benchmark::ConsoleReporter::OO_Color
                                                                : benchmark::ConsoleReporter::OO_None);
    benchmark::RunSpecifiedBenchmarks(&console);
    benchmark::Shutdown();
    std::vector<std::string> errors = console.errors();
    errors.insert(errors.end(), brokenReports.begin(), brokenReports.end());
    if (errors.empty()) return 0;
    std::cerr << errors.size() << " benchmark error(s), the run fails:\n";
    for (const std::string& error : errors) std::cerr << "  " << error << '\n';
    return 1;
}
