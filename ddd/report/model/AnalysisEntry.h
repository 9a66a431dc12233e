#pragma once

// The driver analysis from file paths: reads and parses one driver's card downloads and builds
// the report model with the options the caller read from the settings (app/settings/AnalysisSettings.h).

#include <string>
#include <vector>

#include "ddd/common/PageSentences.h"
#include "ddd/report/model/BuildOptions.h"
#include "ddd/report/model/ReportModel.h"

namespace ddd::report {

// Why the file at the UTF-8 path is no card download to analyse, as a German sentence for the
// office without the path: it cannot be read, it is empty, it holds more than one download, a
// download is followed by bytes that belong to no record, it ends after N of the M bytes its
// records promise (a cut transfer), or it is damaged.
std::string fileRefusal(const std::string& utf8Path);

// The refusal of a cut file, with the bytes there are as {0}: where the missing part begins.
inline constexpr const char* kCutRefusal = sentence::kCardFileCut;

// A failed model's German error in the thread's report language: a refusal of this file is
// looked up as its text, the cut file's with its number put back; any other text is looked up
// as it is.
std::string translateRefusal(const std::string& german);

// The model of the card downloads at `paths` (UTF-8). A download of the driver that is no whole
// download (cut, more than one download, foreign bytes after it) is set aside and named in the
// model's sources while another file is analysed; alone it is refused with its reason. `error`
// is in and out: the refusal of the first other file that cannot be read or parsed
// (fileRefusal) is written into it when it is empty, and a non-empty error after loading fails
// the model with that text, even when other files were read. No card file at all gives "Keine
// lesbare Fahrerkarten-Datei.". Callers pass an empty text.
ReportModel analyseDriverFiles(const std::vector<std::string>& paths, const BuildOptions& options,
                               std::string& error);

}  // namespace ddd::report
