/*
 * Turns a list of candidate folders into rows that count the download files below them. setupScan
 * reduces the places to existing, distinct roots and hands them to one walk, whose files and
 * progress ticks go to a Search object that owns the row table, the progress and the stop flag. A
 * reported path is matched to the deepest root holding it, then to that root's row or a
 * subfolder's. Failures are entered once the walk has ended, and finish comes last because it
 * probes the rows, makes the closing callback and moves the rows out.
 */
#include "ddd/app/search/SetupScan.h"

#include <algorithm>
#include <new>
#include <system_error>
#include <variant>

#include "ddd/common/FileRead.h"
#include "ddd/common/JsonString.h"
#include "ddd/common/Paths.h"
#include "ddd/platform/InputFile.h"
#include "ddd/report/json/JsonWriter.h"
#include "ddd/tacho/CardIdentity.h"
#include "ddd/walk/DownloadWalk.h"
#include "ddd/walk/PathText.h"
#include "ddd/walk/Summary.h"
#include "ddd/walk/Policy.h"

namespace ddd::app {

namespace {

// A place that passed the checks in searchRoots. The resolved form is kept beside the place's own
// because the walk may report a path in either; resolvedDisplay is empty when both read the same
// or the links could not be resolved.
struct SetupRoot {
    std::string kind;
    bool splitSubfolders = false;
    bool configured = false;
    std::filesystem::path folder;
    std::string display;
    std::size_t depth = 0;
    std::string resolvedDisplay;
    std::size_t resolvedDepth = 0;
};

// The root directory counts as an element and the empty one after a trailing slash does not, so on
// a POSIX system "/home/u" and "/home/u/" both give 3.
std::size_t elementCount(const std::filesystem::path& path) {
    std::size_t n = 0;
    for (const auto& element : path) {
        if (!element.empty()) ++n;
    }
    return n;
}

// The element at position index, counting non-empty elements from 0.
std::filesystem::path elementAt(const std::filesystem::path& path, std::size_t index) {
    for (const auto& element : path) {
        if (element.empty()) continue;
        if (index == 0) return element;
        --index;
    }
    return {};
}

std::vector<SetupRoot> searchRoots(const std::vector<SetupPlace>& places) {
    std::vector<SetupRoot> roots;
    for (const SetupPlace& place : places) {
        if (place.path.empty()) continue;
        SetupRoot root{place.kind, place.splitSubfolders, place.configured, {}, {}, 0, {}, 0};
        // Resolves "." and ".." as text alone, without following links, so different spellings of
        // one path get the same display form.
        root.folder = std::filesystem::path(place.path).lexically_normal();
        std::error_code ec;
        if (!std::filesystem::is_directory(root.folder, ec) || ec) continue;
        root.display = walk::displayPath(root.folder);
        if (root.display.empty()) continue;
        // The first place with a display form wins, together with its kind and flags. Resolved
        // forms are not compared, so a link and its target can both stay in the list.
        const bool repeated = std::any_of(roots.begin(), roots.end(), [&](const SetupRoot& r) {
            return r.display == root.display;
        });
        if (repeated) continue;
        // A failure here does not drop the place: it stays with an empty resolvedDisplay and is
        // matched by its own form alone.
        const std::filesystem::path canonical = std::filesystem::canonical(root.folder, ec);
        if (!ec && !canonical.empty()) {
            const std::filesystem::path normal = canonical.lexically_normal();
            root.resolvedDisplay = walk::displayPath(normal);
            root.resolvedDepth = elementCount(normal);
            if (root.resolvedDisplay == root.display) root.resolvedDisplay.clear();
        }
        root.depth = elementCount(root.folder);
        roots.push_back(std::move(root));
    }
    return roots;
}

// The running state of one scan. It keeps a reference to the callback, which must therefore
// outlive it, and starts the report clock at construction, so the first report comes no sooner
// than one interval later.
class Search {
  public:
    Search(const SetupCallback& callback, std::chrono::milliseconds interval)
        : callback_(callback), interval_(interval), last_(std::chrono::steady_clock::now()) {}

    void countFile(const std::vector<const SetupRoot*>& order, const walk::FileEntry& entry);
    void noteUnreadableFolders(const std::vector<const SetupRoot*>& order, const walk::Summary& summary);
    void noteUnreadableFiles(const std::vector<const SetupRoot*>& order, const walk::Summary& summary);
    // A false answer is what ends the walk. A stop that countFile caused also reaches the walk
    // through here, as the file callback returns nothing.
    bool onProgress(const walk::Progress& progress) {
        progress_.folders = progress.folders;
        maybeReport();
        return !stop_;
    }
    std::vector<SetupRow> finish(std::uint64_t folders, bool walkCancelled) {
        progress_.folders = folders;
        // stop_ is checked as well because the callback may have refused while the last file was
        // counted, after which the walk need not have asked again.
        progress_.cancelled = walkCancelled || stop_;
        progress_.done = true;
        // A folder the search could not open says so: "0 files" would read as an empty one.
        for (SetupRow& row : table_.rows) {
            std::error_code ec;
            std::filesystem::directory_iterator probe(walk::longPathForm(row.path), ec);
            row.unreadable = static_cast<bool>(ec);
        }
        // Made even after an earlier false answer, and its own answer is ignored, so the receiver
        // gets the final state whenever there is a callback.
        if (callback_) callback_(table_.rows, progress_);
        return std::move(table_.rows);
    }
    SetupRowTable& table() { return table_; }

  private:
    void maybeReport() {
        if (!callback_ || stop_) return;
        const auto now = std::chrono::steady_clock::now();
        // With an interval of 500 ms, calls at 200 and 450 ms report nothing; one at 510 ms
        // reports and moves last_ there, so the next report waits until at least 1010 ms.
        if (now - last_ < interval_) return;
        last_ = now;
        if (!callback_(table_.rows, progress_)) stop_ = true;
    }

    const SetupCallback& callback_;
    std::chrono::milliseconds interval_;
    std::chrono::steady_clock::time_point last_;
    SetupRowTable table_;
    SetupProgress progress_;
    bool stop_ = false;
};

// The deepest place holding the path, and the path's depth below the file system's root as
// that place counts it (its own form, or the one its links resolve to).
const SetupRoot* placeOf(const std::vector<const SetupRoot*>& order, const std::string& display,
                         std::size_t& depth) {
    // Relies on the order being deepest first: the first hit is then the most specific place. The
    // depth returned must belong to the form that matched, since a link and its target can have
    // different element counts.
    for (const SetupRoot* root : order) {
        if (!root->resolvedDisplay.empty() && startsWithFolder(display, root->resolvedDisplay)) {
            depth = root->resolvedDepth;
            return root;
        }
        if (startsWithFolder(display, root->display)) {
            depth = root->depth;
            return root;
        }
    }
    return nullptr;
}

// The row a path below a place counts in: the place's, or, where the place's subfolders have
// rows of their own, the row of the subfolder that holds it.
SetupRow& rowOf(SetupRowTable& table, const SetupRoot& place, std::size_t depth,
                const std::filesystem::path& path) {
    // A path directly in the place has depth + 1 elements and stays in the place's row. Example:
    // "/home/u/Documents" resolves to "/data/docs", depth 3. The file "/data/docs/a/x.ddd" has 5
    // elements, more than 4, so element 3, "a", names the row "/home/u/Documents/a". Joining it to
    // place.folder keeps the row in the place's own form.
    if (place.splitSubfolders && elementCount(path) > depth + 1) {
        const std::filesystem::path folder = place.folder / elementAt(path, depth);
        return setupRowForFolder(table, folder, walk::displayPath(folder), {}, false);
    }
    return setupRowForFolder(table, place.folder, place.display, place.kind, place.configured);
}

void Search::countFile(const std::vector<const SetupRoot*>& order, const walk::FileEntry& entry) {
    const std::filesystem::path file = entry.path->lexically_normal();
    std::size_t depth = 0;
    const SetupRoot* match = placeOf(order, walk::displayPath(file), depth);
    if (match == nullptr) return;
    // The pointer holds only until another row is added, as the vector may then move its rows.
    // Nothing between here and the last use adds one.
    SetupRow* row = &rowOf(table_, *match, depth, file);
    ++row->files;
    // The file is already counted, so kind 2 raises files alone and files can exceed cards plus
    // vehicles. An entry marked notDownloaded is not opened and ends up that way.
    const int kind = probeDownloadKind(*entry.path, !entry.notDownloaded);
    if (kind == 0) ++row->cards;
    if (kind == 1) ++row->vehicles;
    maybeReport();
}

// A file below a row that the walk did not hand over is named in that row.
void Search::noteUnreadableFiles(const std::vector<const SetupRoot*>& order, const walk::Summary& summary) {
    for (const walk::WalkError& failed : walk::failedFiles(summary)) {
        const std::filesystem::path file = failed.path.lexically_normal();
        std::size_t depth = 0;
        const SetupRoot* match = placeOf(order, walk::displayPath(file), depth);
        // rowOf makes the row when no file was counted there, so a row can have zero files and
        // still name failures.
        if (match != nullptr) rowOf(table_, *match, depth, file).unreadableFiles.push_back(toUtf8(file));
    }
}

// A folder below a row that the walk could not open is named in that row: its downloads are
// missing from the row's counts. A place that cannot be opened itself says so in its own flag.
void Search::noteUnreadableFolders(const std::vector<const SetupRoot*>& order, const walk::Summary& summary) {
    for (const std::filesystem::path& listed : walk::unreadableFolders(summary)) {
        const std::filesystem::path folder = listed.lexically_normal();
        const std::string display = walk::displayPath(folder);
        std::size_t depth = 0;
        const SetupRoot* match = placeOf(order, display, depth);
        // For a place of depth 4, a folder with 4 elements is the place itself and is skipped.
        // With split subfolders, one with 5 is named in the place's row and one with 6 in its
        // subfolder's row.
        if (match == nullptr || elementCount(folder) <= depth) continue;
        std::vector<std::string>& named = rowOf(table_, *match, depth, folder).unreadableFolders;
        const std::string path = toUtf8(folder);
        if (std::find(named.begin(), named.end(), path) == named.end()) named.push_back(path);
    }
}

}  // namespace

// The display text is the key; the folder is used only for a new row. The returned reference is
// valid until the next row is added.
SetupRow& setupRowForFolder(SetupRowTable& table, const std::filesystem::path& folder,
                            const std::string& display, const std::string& kind, bool configured) {
    const auto found = table.byDisplay.find(display);
    if (found != table.byDisplay.end()) return table.rows[found->second];
    SetupRow row;
    row.path = toUtf8(folder);
    row.kind = kind;
    row.configured = configured;
    table.rows.push_back(std::move(row));
    // Positions are stored because they survive the vector's growth, which pointers would not.
    // Rows must not be reordered or erased while the map is in use.
    table.byDisplay.emplace(display, table.rows.size() - 1);
    return table.rows.back();
}

int probeDownloadKind(const std::filesystem::path& path, bool mayOpen) {
    if (!mayOpen) return 2;
    try {
        // Opened and read once: the first byte tells a unit's download, which is read no further;
        // every question of any other file is asked of its bytes.
        platform::InputFile file;
        std::error_code ec;
        if (!file.open(walk::longPathForm(path), ec)) return 2;
        const std::uint64_t size = file.statusAtOpen().size;
        // An empty file has no first byte to test. The limit is checked before that byte, so a
        // larger file is kind 2 whatever it starts with.
        if (size == 0 || size > kReadLimit) return 2;
        std::uint8_t first = 0;
        if (file.read(&first, 1, ec) != 1) return 2;
        if (first == 0x76) return 1;
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
        // The first byte has already been consumed, so it is put in place and reading goes on at
        // offset 1. For a size of 10, reads of 6 and 3 bytes complete it; if the second gives 0,
        // the buffer is cut to 7 bytes and still examined.
        bytes[0] = first;
        std::size_t got = 1;
        while (got < bytes.size()) {
            const std::int64_t n = file.read(bytes.data() + got, bytes.size() - got, ec);
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        bytes.resize(got);
        // Only a download with a driver's identity counts as a driver card: a damaged file or a
        // company card must not raise the count the page shows as driver cards. A cut download
        // whose records before the cut name the driver counts, as in every other scan.
        const DownloadIdentities answers = readDownloadIdentities(bytes);
        if (std::holds_alternative<DriverIdentity>(answers.whole)) return 0;
        return answers.setAside.identity ? 0 : 2;
    } catch (const std::bad_alloc&) {
        // Running out of memory says nothing about the file, so it ends the scan and is not
        // counted as kind 2 like other exceptions.
        throw;
    } catch (const std::exception&) {
        return 2;
    }
}

std::vector<SetupRow> setupScan(const std::vector<SetupPlace>& places,
                                const SetupCallback& callback, std::chrono::milliseconds interval) {
    const std::vector<SetupRoot> roots = searchRoots(places);
    Search search(callback, interval);
    // Configured folders get their rows before the walk, so they come first and appear even with
    // no files. Other rows arise when a file or failure is entered.
    for (const SetupRoot& root : roots) {
        if (root.configured) {
            setupRowForFolder(search.table(), root.folder, root.display, root.kind, true);
        }
    }
    if (roots.empty()) return search.finish(0, false);

    std::vector<walk::Root> walkRoots;
    walkRoots.reserve(roots.size());
    for (const SetupRoot& root : roots) {
        const walk::Rules rules =
            walk::isBroadRoot(root.folder) ? walk::Rules::broad : walk::Rules::skipCommon;
        walkRoots.push_back(walk::Root{root.folder, rules, false});
    }
    std::vector<const SetupRoot*> order;
    // The pointers stay valid because roots is not changed after this.
    for (const SetupRoot& root : roots) order.push_back(&root);
    // The larger depth is used because either form may match. A place "/home/u/Downloads/cards"
    // (5) comes before "/home/u/Downloads" (4) and so takes its own files. At equal depth the
    // earlier place stays first.
    std::stable_sort(order.begin(), order.end(), [](const SetupRoot* a, const SetupRoot* b) {
        return std::max(a->depth, a->resolvedDepth) > std::max(b->depth, b->resolvedDepth);
    });
    const DownloadWalk walked = walkTachoDownloads(
        walkRoots, [&](const walk::FileEntry& entry) { search.countFile(order, entry); },
        [&](const walk::Progress& progress) { return search.onProgress(progress); });
    search.noteUnreadableFolders(order, walked.walk);
    search.noteUnreadableFiles(order, walked.walk);
    return search.finish(walked.walk.foldersWalked, walked.walk.cancelled);
}

std::string setupRowsJson(const std::vector<SetupRow>& rows, const SetupProgress& progress) {
    report::JsonWriter w;
    w.beginObject();
    w.key("rows");
    w.beginArray();
    for (const SetupRow& row : rows) {
        std::string name = toUtf8(std::filesystem::path(row.path).filename());
        // A path such as "/" has no last element, so the whole path serves as the name.
        if (name.empty()) name = row.path;
        w.beforeValue();
        w.beginObject();
        w.text("path", row.path);
        w.text("display", row.path);
        w.text("name", name);
        w.text("kind", row.kind);
        w.field("files", static_cast<std::int64_t>(row.files));
        w.field("cards", static_cast<std::int64_t>(row.cards));
        w.field("vehicles", static_cast<std::int64_t>(row.vehicles));
        w.flag("configured", row.configured);
        // This key and the two lists below are written only when there is something to tell; a
        // reader must take a missing one as false or empty.
        if (row.unreadable) w.flag("unreadable", true);
        if (!row.unreadableFolders.empty()) {
            w.key("unreadableFolders");
            w.beginArray();
            for (const std::string& folder : row.unreadableFolders) {
                w.beforeValue();
                report::appendJsonString(w.output(), folder);
            }
            w.endArray();
        }
        if (!row.unreadableFiles.empty()) {
            w.key("unreadableFiles");
            w.beginArray();
            for (const std::string& file : row.unreadableFiles) {
                w.beforeValue();
                report::appendJsonString(w.output(), file);
            }
            w.endArray();
        }
        w.endObject();
    }
    w.endArray();
    w.field("folders", static_cast<std::int64_t>(progress.folders));
    w.flag("done", progress.done);
    w.flag("cancelled", progress.cancelled);
    w.endObject();
    return std::move(w.output());
}

}  // namespace ddd::app
