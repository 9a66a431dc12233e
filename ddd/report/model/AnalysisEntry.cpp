#include "ddd/report/model/AnalysisEntry.h"

#include <filesystem>

#include "ddd/app/SettingsStore.h"
#include "ddd/report/model/BuildOptions.h"
#include "ddd/report/model/ReportBuild.h"
#include "ddd/tacho/CardBatch.h"

namespace ddd::report {
namespace {

constexpr std::int64_t kSecondsPerMinute = 60;

}  // namespace

ReportModel analyseDriverFiles(const std::vector<std::string>& paths, std::string& error) {
    std::vector<std::vector<std::uint8_t>> buffers;
    const std::vector<DriverCardFile> cards = loadDriverCardFiles(paths, buffers, error);
    if (!error.empty()) return failedModel(error);
    if (cards.empty()) return failedModel("no readable card files");
    return buildReportModel(cardFilePointers(cards), buildOptionsFromSettings());
}

ReportModel analyseWithSettings(const std::vector<std::string>& paths) {
    const app::AppSettings before = app::loadSettings();
    setNightWindow(
        {before.nightStartMin * kSecondsPerMinute, before.nightEndMin * kSecondsPerMinute});
    std::string error;
    ReportModel model = analyseDriverFiles(paths, error);
    const app::AppSettings after = app::loadSettings();
    if (paths.size() == 1 && (after.scanWholeDisk || !after.cardRoots.empty())) {
        model.scanFolder = std::filesystem::path(paths.front()).parent_path().string();
    }
    return model;
}

}  // namespace ddd::report
