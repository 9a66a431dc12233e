/*
 * Connects the stored settings to the driver analysis: rule set, night options and night window
 * are read and passed to the report model's entry. Settings are loaded afresh wherever they are
 * needed, not cached, so a single analyseWithSettings call reads them three times.
 */
#include "ddd/app/settings/AnalysisSettings.h"

#include <filesystem>

#include "ddd/app/settings/SettingsNight.h"
#include "ddd/app/settings/SettingsStore.h"
#include "ddd/report/model/AnalysisEntry.h"

namespace ddd::app {

report::RuleSet ruleSetOf(const AppSettings& settings) {
    return report::parseRuleSet(settings.ruleSet).value_or(report::RuleSet::eu);
}

report::RuleSet ruleSetFromSettings() {
    return ruleSetOf(loadSettings());
}

}  // namespace ddd::app

namespace ddd::report {
namespace {

constexpr std::int64_t kSecondsPerMinute = 60;

}  // namespace

BuildOptions buildOptionsFromSettings() {
    const app::AppSettings settings = app::loadSettings();
    BuildOptions options;
    options.ruleSet = app::ruleSetOf(settings);
    options.threadLimit = 1;
    options.night = app::nightOptionsFromSettings(settings);
    return options;
}

ReportModel analyseDriverFiles(const std::vector<std::string>& paths, std::string& error) {
    return analyseDriverFiles(paths, buildOptionsFromSettings(), error);
}

ReportModel analyseWithSettings(const std::vector<std::string>& paths, BuildTimings* timings) {
    const app::AppSettings before = app::loadSettings();
    // The window is set apart from the options and before the build. The settings hold minutes and
    // the window takes seconds, so 1320 becomes 79200.
    setNightWindow(
        {before.nightStartMin * kSecondsPerMinute, before.nightEndMin * kSecondsPerMinute});
    BuildOptions options = buildOptionsFromSettings();
    options.timings = timings;
    std::string error;
    ReportModel model = analyseDriverFiles(paths, options, error);
    // Read again after the build, so card folders added while it ran already count for scanFolder.
    const app::AppSettings after = app::loadSettings();
    if (paths.size() == 1 && (after.scanWholeDisk || !after.cardRoots.empty())) {
        model.scanFolder = std::filesystem::path(paths.front()).parent_path().string();
    }
    return model;
}

}  // namespace ddd::report
