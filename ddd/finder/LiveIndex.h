#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "ddd/finder/DriverIndex.h"
#include "ddd/finder/FolderWatch.h"
#include "ddd/finder/PathTests.h"
#include "ddd/finder/StoredFacts.h"

// The finder window's live state: which downloads its watched folders hold, kept current by
// looking at single folders again, and turned into a new driver index on demand.
namespace ddd::finder {

// Where the live index keeps and finds the facts of its files. The file archive's "finder"
// section is the store of the finder.
class FactStore {
  public:
    virtual ~FactStore() = default;
    // Walks and reads one folder into the index, storing the facts of the files it read.
    virtual void scanFolder(DriverIndex& index, const std::string& folder,
                            const ReadProgress& progress, const FinderWalkOptions& options) = 0;
    // Builds the index from the facts of these files: the number of files taken, -1 when stored
    // facts cannot be decoded; files without facts go to missing (when given).
    virtual std::int32_t rebuild(DriverIndex& index, const std::vector<std::string>& paths,
                                 std::vector<std::string>* missing) = 0;
    // Reads these files again so that their facts are stored.
    virtual void rescan(const std::vector<std::string>& paths) = 0;
    // Drops the facts of a file that is gone.
    virtual void forget(const std::string& path) = 0;
    // Writes what changed; false when that failed.
    virtual bool save() = 0;
};

// The facts in the file archive's "finder" section, shared with the other processes.
class ArchiveFacts final : public FactStore {
  public:
    explicit ArchiveFacts(archive::FileArchive& archive) : archive_(archive) {}
    void scanFolder(DriverIndex& index, const std::string& folder, const ReadProgress& progress,
                    const FinderWalkOptions& options) override;
    std::int32_t rebuild(DriverIndex& index, const std::vector<std::string>& paths,
                         std::vector<std::string>* missing) override;
    void rescan(const std::vector<std::string>& paths) override;
    void forget(const std::string& path) override;
    bool save() override;

  private:
    archive::FileArchive& archive_;
};

class LiveIndex {
  public:
    explicit LiveIndex(FactStore& store) : store_(store) {}
    LiveIndex(const LiveIndex&) = delete;
    LiveIndex& operator=(const LiveIndex&) = delete;

    void setFolders(FolderLists lists);
    // Looks at the folders again; true when the index changes. cancel may be null.
    bool look(const std::vector<FolderLook>& looks, const std::atomic<bool>* cancel,
              const walk::ProgressCallback& progress);
    // A new index of all known files with its publication number; null when the stored facts
    // cannot be read.
    std::unique_ptr<DriverIndex> publish(std::uint64_t& number, bool& complete);
    // Takes a finished scan's files: the next publication number, or 0 when looks were
    // recorded meanwhile (then the caller publishes instead of showing its own index).
    std::uint64_t adoptScan(const std::vector<std::string>& paths, bool complete);
    void startRecording();
    void stopRecording();
    void clearFiles();
    bool saveArchive();

    std::uint64_t fileCount() const;
    std::vector<std::string> filePaths() const;
    FolderLists folders() const;
    bool isWatchedPath(const std::string& folder) const;
    // True when some known file lies strictly inside the path.
    bool hasFilesUnder(const std::string& path) const;

  private:
    FactStore& store_;
    mutable std::mutex mutex_;
    FolderLists folderLists_;
    std::map<std::string, std::string> files_;  // pathKey -> path text
    bool recording_ = false;
    std::vector<FolderLook> recordedLooks_;
    bool complete_ = false;
    std::uint64_t publication_ = 0;
    std::mutex lookMutex_;
};

// The looks one batch of watch events asks for.
std::vector<FolderLook> looksFromEvents(const LiveIndex& live, const std::vector<WatchEvent>& batch);

// The places to look at first: the flat folders, the candidate places, then the folders of the
// known files, newest first by folderTime.
std::vector<FolderLook> likelyLooks(const LiveIndex& live, const std::vector<std::string>& flatFolders,
                                    const std::vector<std::string>& candidates,
                                    const std::vector<std::string>& knownFiles,
                                    const std::function<std::int64_t(const std::string&)>& folderTime);

}  // namespace ddd::finder
