#pragma once

// The finished analysis JSON of a driver kept on disk, one entry per card identity in
// "report_cache" beside settings.txt, served again while nothing that shapes the analysis has
// changed: program and rules versions, the search facts, the settings that enter the analysis,
// the display clock, the analysis parameters, and path, size and write time of every source.
// All of these make up the entry's first line (the key); an entry is used only when it equals the
// key computed now, byte for byte. A cache problem is always a miss, never a failed analysis.

#include <filesystem>
#include <optional>
#include <string>

#include "ddd/app/shell/AnalysisRequest.h"

namespace ddd::app {

class ReportCache {
  public:
    explicit ReportCache(std::filesystem::path folder) : folder_(std::move(folder)) {}
    // folder / (name + ".json")
    std::filesystem::path entryPath(const std::string& name) const;
    // The cached JSON when the entry's first line (one trailing CR dropped) equals the key and
    // the JSON is whole (non-empty, its last byte other than blank, tab, CR or LF a "}").
    std::optional<std::string> load(const std::string& name, const std::string& key) const;
    // Writes key, line feed and JSON under a unique temporary name and moves it over the entry.
    bool store(const std::string& name, const std::string& key, const std::string& json) const;

  private:
    std::filesystem::path folder_;
};

// settingsFolder() / "report_cache".
std::filesystem::path reportCacheFolder();
// "path|size|write|change" of one source from the file's status: its size, its write time
// (st_mtim) and its change time (st_ctim), each as "seconds.nanoseconds";
// "|18446744073709551615|0|0" when the status cannot be read.
std::string sourceKeyField(const std::string& path);
// The key of the request under the settings and display clock now in force.
std::string reportCacheKey(const AnalysisRequest& request);

// The analysis JSON of the request's group through the cache (entry named by the card key; no
// cache without one, with DDD_NO_REPORT_CACHE set, or after a cancelled or cut-short search).
// Fills the timings; files that do not parse are dropped; no file parsing gives the analysis of
// the opened file alone. Exceptions of the analysis propagate.
std::string buildDriverReportJson(AnalysisRequest& request);
// The opened file alone, with the search facts when the configured folders were searched.
std::string buildSingleFileReportJson(AnalysisRequest& request);
// The files alone, without search facts.
std::string buildFilesReportJson(const std::vector<std::string>& paths);
// A re-analysis of a request gathered before: through the cache when it has a card key (a
// standard exception falls back to the opened file alone), else the opened file alone.
std::string runDriverReport(AnalysisRequest& request);

}  // namespace ddd::app
