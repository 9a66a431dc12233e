#pragma once

// The driver analysis from file paths: reads and parses one driver's card downloads, fills the
// build options from the user settings and builds the report model.

#include <string>
#include <vector>

#include "ddd/report/model/ReportModel.h"

namespace ddd::report {

// The model of the card downloads at `paths` (UTF-8). `error` is in and out: the first file
// that cannot be read or parsed is written into it when it is empty, and a non-empty error
// after loading fails the model with that text, even when other files were read. No card file
// at all gives "no readable card files". Callers pass an empty text.
ReportModel analyseDriverFiles(const std::vector<std::string>& paths, std::string& error);

// analyseDriverFiles with the company night window set from the settings first. With exactly
// one path and card folders or whole-disk scanning configured, the model's scanFolder is the
// folder of that file, whatever the outcome.
ReportModel analyseWithSettings(const std::vector<std::string>& paths);

}  // namespace ddd::report
