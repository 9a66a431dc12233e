#include "ddd/app/print/ReportCache.h"

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>

#include "ddd/app/settings/AnalysisSettings.h"
#include "ddd/app/settings/JsonOptionsSettings.h"
#include "ddd/app/settings/SettingsNight.h"
#include "ddd/app/settings/SettingsStore.h"
#include "ddd/archive/FileFacts.h"
#include "ddd/common/FileWrite.h"
#include "ddd/common/Text.h"
#include "ddd/common/Version.h"
#include "ddd/platform/FileStatus.h"
#include "ddd/report/json/AnalysisJson.h"
#include "ddd/report/model/AnalysisEntry.h"
#include "ddd/report/model/ReportBuild.h"
#include "ddd/report/model/SourceFacts.h"
#include "ddd/tacho/CardFields.h"
#include "ddd/tacho/CardBatch.h"
#include "ddd/tz/Clock.h"

namespace ddd::app {

namespace {

namespace fs = std::filesystem;

// 14: a file of more than one download or with foreign bytes after its download is set aside,
// so an analysis cached with it is made again. 15: so is one followed by zero bytes of any count.
// 16: a download whose signature check fails is set aside beside the others, and the analysis
// carries the verdict of the downloads it read. 17: where a card's two blocks record a day's
// vehicle uses otherwise, the first block's stand; a download whose records name another card is
// no file of the group, so an analysis that merged one under a label kept from before is made
// again; a download with bytes of no record among its records is set aside too, a certificate
// that does not parse fails the check, and a download that cannot be checked beside one
// confirmed is named. 18: a download with bytes of no record before or among its records is named
// so ("stray"), no longer as one followed by them.
constexpr int kKeyFormat = 18;
constexpr char kUnit = '\x1F';
// Seconds from 1601 to 1970 minus 400 years: the offset of the standard file clock.

using SteadyClock = std::chrono::steady_clock;

std::int64_t msSince(SteadyClock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - start).count();
}

std::string real(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

void field(std::string& key, const std::string& text) {
    key += kUnit;
    key += text;
}

std::string nightField(const AppSettings& s, const report::NightOptions& night) {
    using std::to_string;
    return "n" + night.country + "/" + night.region + "/" + s.nightEmployment + "/" + s.nightTransport + "/" +
           to_string(s.nightBlockStart) + "+" + to_string(s.nightBlockMinutes) + "/" + to_string(s.nightAgreedStart) +
           "+" + to_string(s.nightAgreedMinutes) + "/" + to_string(s.nightAgreedTrigger) + "/" +
           to_string(s.nightAgreedLimit);
}

std::string clockField() {
    const tz::ClockSetting clock = tz::currentClock();
    return "z" + std::to_string(clock.zone.standardHours) + (clock.zone.summerTime ? "s" : "n") +
           (clock.utc ? "u" : "") + clock.country + "/" + tz::regionKey(clock.region);
}

bool cacheWanted(const AnalysisRequest& request) {
    return std::getenv("DDD_NO_REPORT_CACHE") == nullptr && !request.cancelled && !request.cutShort &&
           !request.cardKey.empty();
}

// A whole JSON text ends with "}" before any trailing white space.
bool looksWhole(const std::string& json) {
    const std::size_t last = json.find_last_not_of(" \t\r\n");
    return last != std::string::npos && json[last] == '}';
}

void resetResults(AnalysisRequest& request) { request.timings = ReportBuildTimings{}; }

void copyStages(const report::BuildTimings& from, ReportBuildTimings& to) {
    to.mergeMs = from.mergeMs;
    to.projectionMs = from.projectionMs;
    to.stage1Ms = from.stage1Ms;
    to.shiftsMs = from.shiftsMs;
    to.detailsMs = from.detailsMs;
    to.referenceMs = from.referenceMs;
    to.strictMs = from.strictMs;
    to.forecastsMs = from.forecastsMs;
    to.stage2Ms = from.stage2Ms;
}

}  // namespace

fs::path ReportCache::entryPath(const std::string& name) const { return folder_ / (name + ".json"); }

std::optional<std::string> ReportCache::load(const std::string& name, const std::string& key) const {
    std::ifstream in(entryPath(name), std::ios::binary);
    if (!in) return std::nullopt;
    std::string line;
    if (!std::getline(in, line)) return std::nullopt;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line != key) return std::nullopt;
    std::string json(std::istreambuf_iterator<char>(in), {});
    if (in.bad() || !looksWhole(json)) return std::nullopt;
    return json;
}

bool ReportCache::store(const std::string& name, const std::string& key, const std::string& json) const {
    std::error_code ec;
    fs::create_directories(folder_, ec);
    std::string bytes;
    bytes.reserve(key.size() + 1 + json.size());
    bytes += key;
    bytes += '\n';
    bytes += json;
    return writeFileAtomic(entryPath(name), bytes, ec);
}

fs::path reportCacheFolder() { return fs::path(settingsFolder()) / "report_cache"; }

std::string sourceKeyField(const std::string& path) {
    platform::FileStatus status;
    if (path.find('\0') != std::string::npos || platform::statPath(fs::path(path), status) != 0 || status.directory)
        return path + "|18446744073709551615|0|0";
    // Both times to the nanosecond: a download rewritten at the same size within a second, or
    // put back with its old write time, still changes its change time.
    const auto time = [](std::int64_t seconds, std::int64_t nanos) {
        char text[40];
        std::snprintf(text, sizeof text, "%lld.%09lld", static_cast<long long>(seconds), static_cast<long long>(nanos));
        return std::string(text);
    };
    return path + "|" + std::to_string(status.size) + "|" + time(status.writeSeconds, status.writeNanos) + "|" +
           time(status.changeSeconds, status.changeNanos);
}

std::string reportCacheKey(const AnalysisRequest& request) {
    const AppSettings s = loadSettings();
    const report::NightOptions night = nightOptionsFromSettings(s);
    using std::to_string;
    std::string key = "rc" + to_string(kKeyFormat);
    field(key, std::string(kProgramVersion));
    field(key, std::string(kRulesVersion));
    field(key, request.searchConfigured ? "w1" : "w0");
    field(key, request.wholeDisk ? "d1" : "d0");
    field(key, request.searchedFolders);
    field(key, to_string(static_cast<std::uint64_t>(std::max<std::int64_t>(request.foldersUnreadable, 0))));
    for (const std::string& folder : request.unreadableFolders) field(key, folder);
    field(key, to_string(static_cast<std::uint64_t>(std::max<std::int64_t>(request.foldersForeign, 0))));
    field(key, to_string(static_cast<std::uint64_t>(std::max<std::int64_t>(request.filesUnreadable, 0))));
    field(key, to_string(static_cast<std::uint64_t>(std::max<std::int64_t>(request.filesNotDownloaded, 0))));
    for (const std::string& file : request.unreadableFiles) field(key, file);
    for (const std::string& file : request.namesNotText) field(key, file);
    field(key, request.cutShort ? "c1" : "c0");
    field(key, request.cutShortAt);
    field(key, request.groupResolved ? "r1" : "r0");
    field(key, to_string(static_cast<std::int32_t>(ruleSetFromSettings())));
    field(key, to_string(s.nightStartMin));
    field(key, to_string(s.nightEndMin));
    field(key, nightField(s, night));
    std::string listed;
    for (const std::string& card : night.listedCards) listed += card + ",";
    field(key, listed);
    std::string drivers;
    for (const NightDriver& d : s.nightDrivers) drivers += d.card + ";" + d.employment + ";" + d.transport + ",";
    field(key, drivers);
    field(key, clockField());
    field(key, s.showBussgeld ? "1" : "0");
    field(key, s.bussgeldRates);
    field(key, s.bussgeldDisclaimer);
    const report::AnalysisParameters p = report::defaultAnalysisParameters();
    for (const double value : {p.drivingLevel3Excess, p.drivingLevel4Excess, p.drivingLevel5Excess}) field(key, real(value));
    for (const std::int64_t value :
         {p.nightDutyMinutes, p.nightDutyLevel4Minutes, p.nightDutyLevel5Minutes, p.breakLevel4Excess,
          p.breakLevel5Excess, p.shiftRestSeconds, p.shiftLongRestSeconds, p.shiftWindowSeconds,
          p.shiftExtendedWindowSeconds})
        field(key, to_string(value));
    std::vector<std::string> sources;
    sources.reserve(request.files.size());
    for (const std::string& file : request.files) sources.push_back(sourceKeyField(file));
    std::sort(sources.begin(), sources.end());
    for (const std::string& source : sources) field(key, source);
    return key;
}

}  // namespace ddd::app

namespace ddd::app {

namespace {

// Whether a card download's own records name the driver of the group (its key in hex); a request
// without a card's key asks nothing.
BatchMember cardMember(const std::string& cardKey) {
    if (cardKey.empty()) return {};
    return [cardKey](std::span<const std::uint8_t> bytes) {
        DriverIdentity identity;
        if (!archive::identityOfBytes(bytes, identity, nullptr)) return false;
        const std::string key = archive::driverKeyOf(identity);
        return hexLower(key.data(), key.size()) == cardKey;
    };
}

void setScanFacts(report::ReportModel& model, const AnalysisRequest& request) {
    const auto clamp32 = [](std::int64_t value) {
        return static_cast<std::uint32_t>(std::clamp<std::int64_t>(value, 0, UINT32_MAX));
    };
    model.hasScanFacts = true;
    model.scanFolder = request.wholeDisk ? std::string() : request.searchedFolders;
    model.groupResolved = request.groupResolved;
    model.scanFoldersUnreadable = clamp32(request.foldersUnreadable);
    model.scanUnreadableFolders = request.unreadableFolders;
    model.scanFoldersForeign = clamp32(request.foldersForeign);
    model.scanFilesUnreadable = clamp32(request.filesUnreadable);
    model.scanNamesNotText = request.namesNotText;
    model.scanFilesNotDownloaded = clamp32(request.filesNotDownloaded);
    model.scanWholeDisk = request.wholeDisk;
    model.scanCancelled = request.cancelled;
    model.scanCutShort = request.cutShort;
    model.scanCutShortAt = request.cutShortAt;
}

// What the group's files gave and lack, and the searched folders' cut downloads that name no
// card: shown in both search modes.
void setSourceFacts(report::ReportModel& model, const AnalysisRequest& request,
                    const std::vector<fs::path>& requested, const ParsedDriverFiles& parsed) {
    model.sources = report::describeGroupSources(requested, parsed);
    model.unreadableFiles.clear();
    for (const std::string& file : request.unreadableFiles) {
        model.unreadableFiles.push_back(fs::path(file).filename().string());
    }
}

// The driver key of its lower-case hexadecimal form.
std::string keyOfHex(std::string_view hex) {
    std::string key;
    const auto digit = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        key += static_cast<char>(digit(hex[i]) * 16 + digit(hex[i + 1]));
    return key;
}

// A group of files set aside alone (cut, more than one download, bytes after it): the refusal
// of the opened file, with the group's driver as the files' own records name him and each file
// with its reason, so that a driver's row never answers with another driver's name. None when no
// file names the driver.
std::optional<std::string> setAsideGroupJson(const AnalysisRequest& request, const std::vector<fs::path>& paths,
                                             const ParsedDriverFiles& parsed) {
    const std::string key = keyOfHex(request.cardKey);
    for (const fs::path& path : paths) {
        const std::optional<DriverIdentity> identity = archive::identityOfKey(path, key);
        if (!identity) continue;
        report::ReportModel model = report::failedModel(report::fileRefusal(request.path));
        model.driver = joinNames(identity->firstNames.text, identity->surname.text);
        model.card = cardNumberText(identity->cardNumber);
        model.nation = identity->issuingNation;
        model.sources = report::describeGroupSources(paths, parsed);
        return report::writeModelJson(model, modelJsonOptionsFromSettings());
    }
    return std::nullopt;
}

}  // namespace

std::string buildDriverReportJson(AnalysisRequest& request) {
    const tz::ClockHold hold;
    resetResults(request);
    const AppSettings settings = loadSettings();
    report::setNightWindow({static_cast<std::int64_t>(settings.nightStartMin) * 60,
                            static_cast<std::int64_t>(settings.nightEndMin) * 60});
    const bool useCache = cacheWanted(request);
    std::string key;
    const ReportCache cache(reportCacheFolder());
    if (useCache) {
        key = reportCacheKey(request);
        if (auto hit = cache.load(request.cardKey, key)) {
            request.timings.cached = true;
            return std::move(*hit);
        }
    }
    const auto parseStart = SteadyClock::now();
    std::vector<fs::path> paths(request.files.begin(), request.files.end());
    const ParsedDriverFiles parsed = parseDriverFiles(paths, cardMember(request.cardKey));
    const std::int64_t parseMs = msSince(parseStart);
    // A file whose records name another card now (rewritten since its label was kept) is no
    // file of this driver: neither analysed nor named.
    std::erase_if(paths, [&parsed](const fs::path& path) {
        return std::find(parsed.otherCards.begin(), parsed.otherCards.end(), path) != parsed.otherCards.end();
    });
    if (parsed.files.empty()) {
        std::optional<std::string> named = setAsideGroupJson(request, paths, parsed);
        request.files = {request.path};
        request.groupResolved = false;
        return named ? std::move(*named) : buildSingleFileReportJson(request);
    }
    const std::size_t requested = request.files.size();

    const auto modelStart = SteadyClock::now();
    report::BuildOptions options = report::buildOptionsFromSettings();
    options.threadLimit = 0;
    report::BuildTimings stages;
    options.timings = &stages;
    std::vector<const DriverCardFile*> cards;
    cards.reserve(parsed.files.size());
    for (const auto& file : parsed.files) cards.push_back(file.get());
    report::ReportModel model = report::buildReportModel(cards, options);
    model.verification = report::analysedVerdict(cards, parsed.verdicts);
    const std::int64_t modelMs = msSince(modelStart);
    if (request.searchConfigured) setScanFacts(model, request);
    setSourceFacts(model, request, paths, parsed);
    // The view's documents read the same files: those analysed and those set aside with their
    // reason (cut, more than one download, foreign bytes after it), which they name again.
    request.files.clear();
    for (std::size_t i = 0; i < paths.size() && i < model.sources.size(); ++i) {
        if (model.sources[i].state != report::SourceState::skipped) request.files.push_back(paths[i].string());
    }

    const auto jsonStart = SteadyClock::now();
    std::string json = report::writeModelJson(model, modelJsonOptionsFromSettings());
    const std::int64_t jsonMs = msSince(jsonStart);
    if (useCache && model.ok && request.files.size() == requested && request.groupResolved)
        cache.store(request.cardKey, key, json);
    request.timings.built = true;
    copyStages(stages, request.timings);
    request.timings.parseMs = parseMs;
    request.timings.modelMs = modelMs;
    request.timings.jsonMs = jsonMs;
    return json;
}

std::string buildSingleFileReportJson(AnalysisRequest& request) {
    const tz::ClockHold hold;
    report::ReportModel model = report::analyseWithSettings({request.path});
    if (request.searchConfigured) {
        setScanFacts(model, request);
    } else {
        model.scanFolder.clear();
    }
    return report::writeModelJson(model, modelJsonOptionsFromSettings());
}

std::string buildFilesReportJson(const std::vector<std::string>& paths) {
    const tz::ClockHold hold;
    const report::ModelJsonOptions options = modelJsonOptionsFromSettings();
    return report::writeModelJson(report::analyseWithSettings(paths), options);
}

std::string runDriverReport(AnalysisRequest& request) {
    resetResults(request);
    if (request.cardKey.empty()) return buildFilesReportJson({request.path});
    try {
        return buildDriverReportJson(request);
    } catch (const std::exception&) {
        request.files = {request.path};
        request.groupResolved = false;
        resetResults(request);
        return buildSingleFileReportJson(request);
    }
}

}  // namespace ddd::app
