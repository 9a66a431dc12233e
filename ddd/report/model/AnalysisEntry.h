#pragma once

// The driver analysis from file paths: reads and parses one driver's card downloads and builds
// the report model with the options the caller read from the settings (app/settings/AnalysisSettings.h).

#include <string>
#include <vector>

#include "ddd/report/model/BuildOptions.h"
#include "ddd/report/model/ReportModel.h"

namespace ddd::report {

// The model of the card downloads at `paths` (UTF-8). `error` is in and out: the first file
// that cannot be read or parsed is written into it when it is empty, and a non-empty error
// after loading fails the model with that text, even when other files were read. No card file
// at all gives "no readable card files". Callers pass an empty text.
ReportModel analyseDriverFiles(const std::vector<std::string>& paths, const BuildOptions& options,
                               std::string& error);

}  // namespace ddd::report
