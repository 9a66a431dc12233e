/*
 * Joins the configured scan roots with the outcomes of a walk and writes both as JSON text.
 * writeRootsJson rebuilds the walk's root list with walkRootsOf and pairs each entry with its
 * outcome by index, so both must stem from the same ScanRoots. The root and error arrays are put
 * together as strings and then placed unescaped among the counters of a JsonWriter, whose outer
 * braces are removed last.
 */
#include "ddd/app/settings/RootsJson.h"

#include <vector>

#include "ddd/common/Json.h"
#include "ddd/common/Paths.h"
#include "ddd/report/json/JsonWriter.h"

namespace ddd::app {

namespace {

const char* kindWord(ScanRootKind kind) {
    switch (kind) {
        case ScanRootKind::card:
            return "card";
        case ScanRootKind::vu:
            return "vu";
        case ScanRootKind::finder:
            return "finder";
        case ScanRootKind::own:
            return "own";
    }
    // Reached only by a value outside the enumeration, since each named kind returns above.
    return "card";
}

const char* statusWord(walk::RootStatus status) {
    switch (status) {
        case walk::RootStatus::complete:
            return "complete";
        case walk::RootStatus::incomplete:
            return "incomplete";
        case walk::RootStatus::unreadable:
            return "unreadable";
        case walk::RootStatus::notReady:
            return "notReady";
        case walk::RootStatus::cancelled:
            return "cancelled";
        // Leaves the switch for the shared return below, which also answers for a value outside
        // the enumeration.
        case walk::RootStatus::notReached:
            break;
    }
    return "notReached";
}

// Root entries, the cut-short place and the error list all take their paths from here, so one
// folder looks the same in each of them.
std::string shownPath(const std::filesystem::path& path) {
    return jsonString(profileTopFolder(path));
}

// The walk's own cut-short place, else the first unreadable root that is no broad root.
std::optional<walk::WalkError> cutShortPlace(const walk::Summary& summary,
                                             const std::vector<walk::Root>& walkRoots) {
    if (summary.firstCutShort) return summary.firstCutShort;
    for (std::size_t i = 0; i < summary.roots.size(); ++i) {
        const walk::RootOutcome& root = summary.roots[i];
        if (root.status != walk::RootStatus::unreadable) continue;
        // Outcomes and walk roots are matched by index; an outcome beyond the end of walkRoots has
        // no rules to look at and is treated as not broad.
        if (i < walkRoots.size() && walkRoots[i].rules == walk::Rules::broad) continue;
        return walk::WalkError{root.path, static_cast<std::int32_t>(root.systemCode), false, false};
    }
    return std::nullopt;
}

}  // namespace

// kind and status go between the quotes unescaped, so callers must pass plain words without quotes
// or backslashes; only the path is escaped.
void appendRootJson(std::string& out, bool& first, const std::filesystem::path& path,
                    const char* kind, const char* status) {
    if (!first) out += ',';
    first = false;
    out += "{\"path\":";
    out += shownPath(path);
    out += ",\"kind\":\"";
    out += kind;
    out += "\",\"status\":\"";
    out += status;
    out += "\"}";
}

std::string cutShortAtJson(const std::optional<walk::WalkError>& place) {
    if (!place) return "null";
    // The signed system code is written as its unsigned 32-bit value: -1 appears as 4294967295.
    return "{\"path\":" + shownPath(place->path) +
           ",\"code\":" + std::to_string(static_cast<std::uint32_t>(place->systemCode)) + "}";
}

std::string writeRootsJson(const ScanRoots& scanRoots, const walk::Summary& summary,
                           std::uint64_t filesScanned, std::uint64_t filesFailed,
                           std::uint64_t filesNotDownloaded) {
    const std::vector<walk::Root> walkRoots = walkRootsOf(scanRoots);
    std::string roots = "[";
    bool first = true;
    std::uint64_t linksInFolders = 0;
    for (std::size_t i = 0; i < walkRoots.size(); ++i) {
        // walkRootsOf puts the configured roots first, so an index past them is a searched drive:
        // with two roots and one drive, index 2 gives "drive".
        const char* kind = i < scanRoots.roots.size() ? kindWord(scanRoots.roots[i].kind) : "drive";
        const bool hasOutcome = i < summary.roots.size();
        const char* status = hasOutcome ? statusWord(summary.roots[i].status) : "notReached";
        appendRootJson(roots, first, walkRoots[i].path, kind, status);
        // Links met in drive sweeps are left out here, while linksSkipped below takes the
        // summary's own total.
        if (hasOutcome && !walkRoots[i].sweep) linksInFolders += summary.roots[i].linksSkipped;
    }
    // walkRootsOf leaves these drives out, so they have no outcome and follow after all walked
    // roots.
    for (const DriveRoot& drive : scanRoots.drives) {
        if (!drive.searched) appendRootJson(roots, first, drive.path, "drive", "notSearched");
    }
    roots += ']';

    std::string errors = "[";
    for (std::size_t i = 0; i < summary.errors.size(); ++i) {
        const walk::WalkError& error = summary.errors[i];
        if (i > 0) errors += ',';
        errors += "{\"path\":" + shownPath(error.path) +
                  ",\"code\":" + std::to_string(static_cast<std::uint32_t>(error.systemCode)) +
                  ",\"listing\":" + (error.midListing ? "true" : "false") + "}";
    }
    errors += ']';

    report::JsonWriter w;
    const auto count = [&w](const char* key, std::uint64_t value) {
        w.field(key, static_cast<std::int64_t>(value));
    };
    // The value is appended as it is and must already be complete JSON.
    const auto raw = [&w](const char* key, const std::string& value) {
        w.key(key);
        w.output() += value;
    };
    w.beginObject();
    w.flag("wholeDisk", scanRoots.wholeDisk);
    raw("roots", roots);
    w.flag("cancelled", summary.cancelled);
    w.flag("cutShort", summary.cutShort);
    w.flag("aborted", summary.cancelled || summary.cutShort);
    raw("cutShortAt", cutShortAtJson(cutShortPlace(summary, walkRoots)));
    count("foldersWalked", summary.foldersWalked);
    count("foldersSkipped", summary.foldersSkipped);
    count("foldersUnreadable", summary.foldersUnreadable);
    count("linksSkipped", summary.linksSkipped);
    count("linksSkippedInFolders", linksInFolders);
    count("filesScanned", filesScanned);
    // Adds the two counters of the walk to the failures the caller counted itself: 1, 2 and 3 give
    // 6.
    count("filesUnreadable", summary.filesBadName + summary.filesFailed + filesFailed);
    count("filesNotDownloaded", filesNotDownloaded);
    raw("errors", errors);
    count("errorsNotListed", summary.errorsNotListed);
    w.endObject();
    // The members without their braces, led by a comma: the caller's object goes on around them.
    std::string out = std::move(w.output());
    // {"wholeDisk":true,...} becomes ,"wholeDisk":true,... because the opening brace is
    // overwritten and the closing one dropped.
    out.front() = ',';
    out.pop_back();
    return out;
}

}  // namespace ddd::app
