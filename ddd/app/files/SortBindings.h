#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ddd/app/files/Sort.h"
#include "ddd/app/shell/UiLanguage.h"

// The page side of the sorting tool and of the DDD sync: argument rules, the refusals answered
// at once, the worker bodies and their progress, as the bindings call them.
namespace ddd::app {

enum class SortRequestKind { plan, apply, inPlace, trash };

// The answer to a sorting request while a sorting worker still runs.
inline constexpr const char* kSortBusyReply = "{\"ok\":false,\"busy\":true}";

// True for exactly "1" and "true".
bool sortOption(const std::string& text);
// An unsigned decimal number; 0 for anything else.
std::uint64_t sortTotal(const std::string& text);

// The reply given at once for missing arguments, before any worker; none when the request goes on.
std::optional<std::string> sortRefusal(SortRequestKind kind, const std::vector<std::string>& params);

// The reply to a request whose folders the program did not hand to the page.
std::string sortFolderNotChosenReply();

// Whether the folders a request writes into or removes from pass `accepted`: the target and the
// source of a sort into a target (a move empties the source), the folder of a sort in place. The
// plan only reads; the trash run names no folder.
bool sortFoldersAccepted(SortRequestKind kind, const std::vector<std::string>& params,
                         const std::function<bool(const std::string&)>& accepted);

// The worker's reply to a request that passed the refusals; never throws. Exceptions become the
// error replies (sentence::kErrorPrefix and the text; sentence::kSortFailed; {"ok":false} for the
// trash run).
std::string sortRequestReply(SortRequestKind kind, const std::vector<std::string>& params,
                             const SortProgressFn& progress);

// The progress callback of a trash run: {"done":D,"total":T} for "__sortTrashProgress".
SortProgressFn sortTrashTick(const std::atomic<bool>& cancel, SortProgress& state, std::uint64_t total,
                             std::function<void(const std::string&)> post);

// The folders of a DDD sync: empty source when its dialog was cancelled, empty archive when the
// second one was.
struct SyncFolders {
    std::string source;
    std::string archive;
};
// Both folder dialogs (the second only after a source was chosen); `countUse` is called once the
// source was chosen.
SyncFolders chooseSyncFolders(const FolderChooser& chooseFolder, std::string_view uiLang,
                              const std::function<void()>& countUse);
// The copy, then both folders kept as `syncRoot` (the settings written only when they changed);
// the reply text. A cancelled dialog gives the all-zero reply.
std::string syncFoldersReply(const SyncFolders& folders);

}  // namespace ddd::app
