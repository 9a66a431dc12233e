#pragma once

// The finder page's signature checks: one file at a time on the window's one verify thread,
// answered from the archive's "verify" section while the file is unchanged. Verdicts are kept
// under the file's change time, so a file whose bytes changed is checked again even when its
// size and modification time were put back.

#include <cstdint>
#include <string>

#include "ddd/app/finder/FinderRuntime.h"

namespace ddd::archive {
class FileArchive;
}

namespace ddd::app {

namespace engine {
class Engine;
}

// The check of one file and its reply; archive may be null (nothing looked up or stored).
std::string verifyFinderFileJson(const std::string& path, archive::FileArchive* archive);

// tf_verify: queues the call for the verify thread (started by the first call).
void finderVerifyRequest(engine::Engine& engine, FinderRuntime& runtime, const std::string& id,
                         const std::string& path);
// tf_verify_reset: answers every waiting call with null; the check in progress is not touched.
void finderVerifyReset(engine::Engine& engine, FinderRuntime& runtime);

// Files checked afresh and answers taken from the archive, in this process.
std::uint64_t verifiedFresh();
std::uint64_t verifiedFromArchive();

// Ends the verify thread: queued calls are dropped unanswered, the check in progress finishes
// and its reply is dropped; logs the counts when the thread ran.
void stopFinderVerify(FinderRuntime& runtime);

}  // namespace ddd::app
