#pragma once

// The driver analysis as the program runs it: build options and the night window read from a
// fresh copy of the user settings, handed down to the report model's analysis entry.

#include <string>
#include <vector>

#include "ddd/app/settings/SettingsRecord.h"
#include "ddd/report/model/BuildOptions.h"
#include "ddd/report/model/ReportModel.h"
#include "ddd/report/rules/RuleSet.h"

namespace ddd::app {

// The settings' rule set; EU for an empty or unknown word.
report::RuleSet ruleSetOf(const AppSettings& settings);
// ruleSetOf a fresh copy of the user settings.
report::RuleSet ruleSetFromSettings();

}  // namespace ddd::app

namespace ddd::report {

// Options from a fresh copy of the user settings: their rule set (EU for an unknown word) and
// night-work options, one thread, no timings, no size limit.
BuildOptions buildOptionsFromSettings();

// The model of the card downloads at `paths` with buildOptionsFromSettings() (see the analysis
// entry for the error rules).
ReportModel analyseDriverFiles(const std::vector<std::string>& paths, std::string& error);

// analyseDriverFiles with the company night window set from the settings first. With exactly
// one path and card folders or whole-disk scanning configured, the model's scanFolder is the
// folder of that file, whatever the outcome.
// With `timings`, a successful build fills it.
ReportModel analyseWithSettings(const std::vector<std::string>& paths, BuildTimings* timings = nullptr);

}  // namespace ddd::report
