#pragma once

// The finder's queries that read unit downloads (the query reply with the vehicle's day, the
// speed curve, the report of a query): answered on one query thread, so the window answers other calls meanwhile. The
// page shows its query as running until the answer comes.

#include <memory>
#include <string>

#include "ddd/app/finder/FinderRuntime.h"

namespace ddd::app {

namespace engine {
class Engine;
}

// Queues a query reply (speed false) or a speed curve for the page call id; UI thread.
void finderQueryRequest(engine::Engine& engine, FinderRuntime& runtime, const std::string& id,
                        const std::string& params, bool speed);
// Queues the report of the query for the page call id, as the PDF at path in the language;
// UI thread.
void finderReportRequest(engine::Engine& engine, FinderRuntime& runtime, ShellHost& host, const std::string& id,
                         const std::string& params, const std::string& path, const std::string& language);
// Lets a replaced index go on the query thread (started on first use) rather than on the
// window's: freeing the trips of a large index takes longer than a page call may wait. An empty
// index, or one without a thread, goes here. UI thread.
void retireFinderIndex(engine::Engine& engine, FinderRuntime& runtime,
                       std::shared_ptr<const finder::DriverIndex> index);
// Ends the query thread; queued queries are dropped. After the loop.
void stopFinderQueries(FinderRuntime& runtime);

// An object reply gets "scanning":true as its last member; any other reply is unchanged.
std::string appendScanningFlag(std::string reply);
// The answer of one request (also what the query thread runs).
std::string finderQueryAnswer(const QueryRequest& request);

}  // namespace ddd::app
