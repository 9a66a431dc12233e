#pragma once

#include <string>
#include <string_view>

// The fleet overviews as the dashboard asks for them: the deadline and the retention overview
// of the configured card and vehicle-unit folders, as JSON for the page and as CSV files.
// Every function takes the current time once and holds the display clock for its whole run.
namespace ddd::app {

// The overview documents (they throw what the scans throw).
std::string deadlinesJson();
std::string retentionJson();

// Writes the CSV to the path (temporary file, then rename) and answers
// {"ok":true,"rows":N,"incomplete":B,"foldersUnreadable":N,"path":P}, or
// {"ok":false,"error":"cannot write: P"} / "write failed: P".
std::string exportDeadlinesCsv(const std::string& path);
std::string exportRetentionCsv(const std::string& path);

// The folder (backslashes turned into slashes) + "/" + the translated word + ".csv".
std::string fleetCsvPath(const std::string& folder, std::string_view word);

}  // namespace ddd::app
