#include "ddd/app/bindings/AnalysisBindings.h"

#include <chrono>
#include <exception>
#include <optional>
#include <utility>

#include "ddd/app/analysis/DriverAnalysis.h"
#include "ddd/app/analysis/ExceptionReply.h"
#include "ddd/app/analysis/ShownSubject.h"
#include "ddd/app/shell/CallArgs.h"
#include "ddd/app/shell/Progress.h"
#include "ddd/app/print/ReportCache.h"
#include "ddd/app/settings/ScanRoots.h"
#include "ddd/app/settings/SettingsStore.h"
#include "ddd/app/shell/ShellState.h"
#include "ddd/app/analysis/VehicleOpen.h"
#include "ddd/app/engine/Engine.h"
#include "ddd/app/usage/Events.h"
#include "ddd/app/usage/Statistics.h"
#include "ddd/common/Diag.h"
#include "ddd/common/FileRead.h"
#include "ddd/common/Json.h"
#include "ddd/report/model/AnalysisEntry.h"
#include "ddd/tacho/CardContainer.h"
#include "ddd/tacho/CardFileShape.h"
#include "ddd/tacho/VehicleUnitFile.h"
#include "ddd/tacho/VuParse.h"
#include "ddd/tz/Clock.h"
#include "ddd/vehicle/VehicleBuild.h"
#include "ddd/vehicle/VehicleJson.h"
#include "ddd/common/PageSentences.h"

namespace ddd::app {

namespace {

constexpr std::int64_t kOpenProgressRepeatMs = 200;

bool isContainerFile(const std::string& path) {
    std::string ext = std::filesystem::path(path).extension().string();
    for (char& c : ext) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return ext == ".dlc" || ext == ".clc";
}

// A file that begins like a card download says why it is none (more than one download, bytes
// after the download that belong to no record, cut short after N bytes, or damaged), in a
// sentence without its path; any other file is neither kind of download.
std::string unreadableReply(const std::string& path) {
    if (path.find('\0') != std::string::npos) return errorReplyJson(sentence::kNoTachoFile);
    const std::vector<std::uint8_t> bytes = readFileOrEmpty(path);
    // A unit's download followed by another download, or by bytes of no block, says so.
    if (!startsLikeCardDownload(bytes) && cardFileFault(bytes) == CardFileFault::none)
        return errorReplyJson(sentence::kNoTachoFile);
    return errorReplyJson(report::fileRefusal(path));
}

bool ticketLive(const ShellState& shell, std::int64_t ticket) {
    return !shell.closing.load() && shell.analysisGeneration.load() == ticket &&
           shell.cancelledGeneration.load() != ticket;
}

}  // namespace

WalkProgress openProgressCallback(engine::Engine& engine, ShellState& shell, std::int64_t ticket) {
    auto throttle = std::make_shared<ProgressThrottle>(kOpenProgressRepeatMs, kOpenProgressQuietMs);
    engine::Engine* e = &engine;
    ShellState* s = &shell;
    return [e, s, ticket, throttle](const walk::Progress& p) {
        if (!ticketLive(*s, ticket)) return false;
        if (throttle->shouldPost(progressClockNs(), 0)) {
            std::string script =
                progressScript("__openProgress", walkProgressJson("walk", p.folders, p.files, p.tachoFiles, 0, 0));
            e->dispatch([e, s, ticket, script = std::move(script)] {
                if (s->analysisGeneration.load() == ticket) e->eval(script);
            });
        }
        return true;
    };
}

namespace {

std::int64_t elapsedMs(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

struct DriverJob {
    std::string file;
    // The driver a search row opens a file of several cards' downloads for (hexadecimal key);
    // empty: the file's first card.
    std::string cardKey;
    std::int64_t ticket = 0;
    bool cardDownload = false;
    std::optional<AnalysisRequest> kept;
};

// The worker of a driver-card download: reuse of the kept request or the search, the analysis,
// the verification, the usage event and the diagnostic lines; the reply task stores the request
// as current while the ticket is.
void driverWork(engine::Engine& engine, ShellState& shell, const std::string& id, const DriverJob& job) noexcept {
    const auto t0 = std::chrono::steady_clock::now();
    AnalysisRequest request;
    bool reused = false;
    std::string reply;
    try {
        try {
            const bool searchFolders = !job.cardDownload;
            if (job.kept && job.kept->matches(job.file, driverSearchKey(loadSettings(), searchFolders))) {
                request = *job.kept;
                reply = runDriverReport(request);
                reused = true;
            } else {
                reply = gatherDriverFiles(job.file, searchFolders, &request,
                                          openProgressCallback(engine, shell, job.ticket), job.cardKey);
            }
            if (!reused) {
                if (reply.size() > 10 && reply.rfind("{\"ok\":false", 0) == 0) {
                    usage::countUnreadFile(job.file, false);
                } else {
                    usage::count(usage::kAnalysisDriver);
                }
            }
        } catch (const std::exception& e) {
            request = AnalysisRequest{};
            reply = exceptionReply("analysis", e, sentence::kAnalysisFailed);
            usage::count(usage::kAnalysisFailed);
        } catch (...) {
            request = AnalysisRequest{};
            reply = errorReplyJson(sentence::kAnalysisFailed);
            usage::count(usage::kAnalysisFailed);
        }
        const std::string walk = reused ? "0" : std::to_string(request.walkMs);
        const std::string line = "open: walk " + walk + " ms, " + std::to_string(request.filesSeen) + " files, " +
                                 std::to_string(request.fromArchive) + " from archive, group " +
                                 std::to_string(request.files.size()) + ", total " + std::to_string(elapsedMs(t0)) +
                                 " ms" + (reused ? ", reused" : "");
        logDiag(line.c_str());
        if (const std::string build = logReportBuild(request.timings); !build.empty()) logDiag(build.c_str());
    } catch (...) {
        // Out of memory while building texts: the reply below still answers the call.
        if (reply.empty()) reply = errorReplyJson(sentence::kAnalysisFailed);
    }
    ShellState* s = &shell;
    postReply(engine, id, std::move(reply),
              [s, ticket = job.ticket, file = job.file, request = std::move(request)](std::string& answer) mutable {
                  if (s->analysisGeneration.load() != ticket) {
                      answer = kSupersededReply;
                      return;
                  }
                  // A failure is shown above nothing new: the driver on screen stays the subject.
                  s->currentRequestInvalid = false;
                  if (showsResult(answer)) showDriver(*s, file, std::move(request));
              });
}

void vehicleWork(engine::Engine& engine, ShellState& shell, const std::string& id, const std::string& path,
                 std::int64_t ticket) noexcept {
    std::string reply;
    std::shared_ptr<vehicle::VehicleModel> model;
    bool ok = false;
    try {
        const OpenedVehicle opened = openVehicle(path, vehicleSearchRoots(loadSettings()),
                                                 openProgressCallback(engine, shell, ticket), nullptr);
        reply = vehicleOpenReply(opened);
        ok = opened.ok;
        if (ok) {
            model = opened.model;
            usage::count(usage::kAnalysisVehicle);
        } else {
            usage::countUnreadFile(path, false);
        }
        const std::string line = "vehicle open: " + std::to_string(opened.files.size()) + " downloads, " +
                                 std::to_string(opened.filesLookedAt) + " files looked at, " +
                                 std::to_string(opened.filesRead) + " read, " +
                                 std::to_string(opened.filesFromArchive) + " from archive";
        logDiag(line.c_str());
    } catch (...) {
        reply = errorReplyJson(sentence::kAnalysisFailed);
        ok = false;
        model.reset();
    }
    ShellState* s = &shell;
    postReply(engine, id, std::move(reply),
              [s, ticket, path, ok, model = std::move(model)](std::string& answer) mutable {
                  if (s->analysisGeneration.load() != ticket) {
                      answer = kSupersededReply;
                      return;
                  }
                  if (ok) showVehicle(*s, std::move(model), path);
              });
}

// The worker of a chosen file: it reads the file to tell a driver card from a vehicle unit
// (never the window's thread: a large file or a slow share would freeze the window) and goes on
// with the kind's analysis; anything else is answered as unreadable.
void openWorker(engine::Engine& engine, ShellState& shell, const std::string& id, const DriverJob& job,
                const PreviousWorker& previous) noexcept {
    joinPrevious(previous);
    OpenedKind kind = OpenedKind::unreadable;
    try {
        kind = classifyOpenedFile(job.file);
    } catch (...) {
        kind = OpenedKind::unreadable;
    }
    // A file set aside is analysed with its driver's other downloads and named among them; alone,
    // the analysis answers its refusal.
    if (kind == OpenedKind::driverCard || kind == OpenedKind::setAsideCard) return driverWork(engine, shell, id, job);
    if (kind == OpenedKind::vehicle) {
        postProgress(engine, "__openKind", "\"vehicle\"");
        usage::countVehicleFile(job.file);
        return vehicleWork(engine, shell, id, job.file, job.ticket);
    }
    usage::countUnreadFile(job.file, false);
    ShellState* s = &shell;
    const std::string reply = kind == OpenedKind::damagedVehicle    ? errorReplyJson(sentence::kVehicleFileDamaged)
                              : kind == OpenedKind::severalVehicles ? errorReplyJson(sentence::kVehicleFileSeveral)
                                                                    : unreadableReply(job.file);
    postReply(engine, id, reply,
              [s, ticket = job.ticket](std::string& answer) {
                  if (s->analysisGeneration.load() != ticket) answer = kSupersededReply;
              });
}

}  // namespace

void analyzeHandler(engine::Engine& engine, ShellState& shell, const ThreadStart& start, const std::string& id,
                    const std::string& params) {
    const std::string path = stringArg(params, 0);
    if (path.empty() && shell.currentFile.empty()) {
        ++shell.analysisGeneration;
        engine.resolve(id, 0, errorReplyJson(sentence::kNoFileOpen));
        return;
    }
    if (!path.empty()) {
        if (isContainerFile(path)) {
            ++shell.analysisGeneration;
            usage::countUnreadFile(path, true);
            engine.resolve(id, 0, "{\"ok\":false,\"dlc\":true,\"error\":" + jsonString(sentence::kDlcFile) + "}");
            return;
        }
        // The current file changes when this analysis is delivered, not now: a superseded open
        // must leave exports and letters on the file the page shows. Paths stay as given: a
        // backslash is an ordinary byte of a Linux file name.
        shell.currentRequestInvalid = true;
    }
    DriverJob job;
    job.file = path.empty() ? shell.currentFile : path;
    job.ticket = ++shell.analysisGeneration;
    job.cardDownload = !shell.temporaryCardFile.empty() && isSameOrInside(shell.temporaryCardFile, job.file);
    if (path.empty() && !shell.currentRequestInvalid) job.kept = shell.currentRequest;
    // A new analysis of the file shown stays with the driver shown.
    if (!path.empty()) job.cardKey = stringArg(params, 1);
    else if (shell.currentRequest.path == shell.currentFile) job.cardKey = shell.currentRequest.cardKey;
    engine::Engine* e = &engine;
    ShellState* s = &shell;
    const bool chosen = !path.empty();
    if (!startHandOver(shell.analysisThread, start, [e, s, id, chosen, job = std::move(job)](PreviousWorker previous) {
            if (chosen) return openWorker(*e, *s, id, job, previous);
            joinPrevious(previous);
            driverWork(*e, *s, id, job);
        })) {
        engine.resolve(id, 0, errorReplyJson(sentence::kAnalysisFailed));
    }
}

std::string cancelAnalyzeReply(ShellState& shell) {
    shell.cancelledGeneration.store(shell.analysisGeneration.load());
    return "null";
}

}  // namespace ddd::app
