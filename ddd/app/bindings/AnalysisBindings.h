#pragma once

// The dashboard's open-and-analyse call: tachoAnalyze answers refused names at once and
// otherwise hands the analysis slot to a worker that reads the file, tells its kind and analyses
// it as a driver card or a vehicle unit. Every call takes a ticket from the analysis generation;
// only a reply whose ticket is still current is delivered (and only a delivered result changes
// what is shown, ShownSubject.h); every other one is answered {"ok":false,"superseded":true}.

#include <cstdint>
#include <string>

#include "ddd/app/shell/AsyncJobs.h"
#include "ddd/app/analysis/DriverAnalysis.h"

namespace ddd::app {

namespace engine {
class Engine;
}
struct ShellState;
class ShellHost;

// The handler of tachoAnalyze (UI thread): answers at once or starts a worker that answers later.
void analyzeHandler(engine::Engine& engine, ShellState& shell, const ThreadStart& start, const std::string& id,
                    const std::string& params);

// An open quicker than this shows no progress at all.
inline constexpr std::int64_t kOpenProgressQuietMs = 200;

// The walk callback of an analysis with `ticket`: false (the walk stops) once the window closes,
// a newer request takes the generation or the ticket is cancelled; otherwise "__openProgress"
// through a throttle of 200 ms with the quiet period, evaluated only while the ticket is
// still current when the post reaches the UI thread.
WalkProgress openProgressCallback(engine::Engine& engine, ShellState& shell, std::int64_t ticket);

// tachoCancelAnalyze: the running analysis's walk stops at its next report; its reply still comes.
// Answers "null".
std::string cancelAnalyzeReply(ShellState& shell);

}  // namespace ddd::app
