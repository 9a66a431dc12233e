// Speed of the instruction letters and attestation forms: the letter of a month with 30
// violations in two languages, the attestation document of 20 gaps in two languages, and a whole
// letter request for the five-year driver (analysis, letter, ledger row recording; the PDF is the
// printer's and not measured here).
#include <benchmark/benchmark.h>

#include <filesystem>

#include "bench/ModelData.h"
#include "ddd/app/documents/Letters.h"
#include "ddd/report/letters/AttestationForm.h"
#include "ddd/report/letters/InstructionLetter.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

namespace {

using namespace ddd;

void BM_LetterThirtyViolationsTwoLanguages(benchmark::State& state) {
    report::ReportModel model;
    model.ok = true;
    model.driver = "Max Muster";
    model.card = "DF00000123456789";
    model.nation = 13;
    std::vector<report::Violation> violations(30);
    for (std::size_t i = 0; i < violations.size(); ++i) {
        violations[i].rule = i % 2 ? "eu.561.daily_driving" : "eu.561.daily_rest.regular";
        violations[i].instrument = "Regulation (EC) No 561/2006";
        violations[i].article = "Art. 6(1)";
        violations[i].valNumber = 40000 + static_cast<std::int64_t>(i) * 60;
        violations[i].limNumber = 36000;
        violations[i].when = bench::kFirstDay + static_cast<std::int64_t>(i) * bench::kDay;
    }
    report::LetterSettings settings;
    settings.periodKey = "2024/01";
    settings.letterDate = bench::kFirstDay + 40 * bench::kDay;
    settings.company = "Spedition Nord";
    settings.place = "Bremen";
    settings.languages = {"de", "pl"};
    for (auto _ : state) benchmark::DoNotOptimize(report::renderInstructionLetter(model, violations, settings));
}
BENCHMARK(BM_LetterThirtyViolationsTwoLanguages)->Unit(benchmark::kMillisecond);

void BM_AttestationTwentyGapsTwoLanguages(benchmark::State& state) {
    report::ReportModel view;
    view.ok = true;
    view.driver = "Max Muster";
    view.birthDate = "17.05.1980";
    std::vector<report::CoverageGap> gaps;
    for (int i = 0; i < 20; ++i) {
        gaps.push_back({bench::kFirstDay + i * 3 * bench::kDay, bench::kFirstDay + (i * 3 + 2) * bench::kDay, 0});
    }
    report::AttestationFields fields;
    fields.languages = {"de", "pl"};
    fields.issuedAt = bench::kFirstDay + 90 * bench::kDay;
    fields.company = "Spedition Nord";
    for (auto _ : state) {
        benchmark::DoNotOptimize(report::renderAttestationForm(view, gaps, {"urlaub", "pl"}, fields));
    }
}
BENCHMARK(BM_AttestationTwentyGapsTwoLanguages)->Unit(benchmark::kMillisecond);

// Letter and ledger of the whole five-year period into a fresh folder each time.
void BM_LetterRequestFiveYears(benchmark::State& state) {
    static const bench::FiveYearCardFiles files;
    testing::TempDir temp;
    testing::ScopedEnv appData("APPDATA", (temp.path() / "appdata").string());
    int round = 0;
    for (auto _ : state) {
        const std::string folder = (temp.path() / std::to_string(round++)).string();
        const app::InstructionLetter letter =
            app::buildInstructionLetter(files.paths, "", folder, bench::kFirstDay, {"de", "pl"});
        benchmark::DoNotOptimize(app::recordInstructions(files.paths, "", folder, "Belehrung.pdf", bench::kFirstDay,
                                                         {"de", "pl"}, &letter.keys));
    }
}
BENCHMARK(BM_LetterRequestFiveYears)->Unit(benchmark::kMillisecond);

}  // namespace
