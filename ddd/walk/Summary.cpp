/*
 * Moves a walk's result to its new owner and answers questions about it from its root outcomes and
 * listed errors. The error list mixes folders and files, and the folder flag alone sorts them into
 * the two lists. The refused-folder record joins the walk's list with search folders that are
 * missing. Apart from the move constructor, the functions only read the summary.
 */
#include "ddd/walk/Summary.h"

namespace ddd::walk {

Summary::Summary(Summary&& other) noexcept
    : roots(std::move(other.roots)),
      foldersWalked(other.foldersWalked),
      filesSeen(other.filesSeen),
      tachoFiles(other.tachoFiles),
      foldersUnreadable(other.foldersUnreadable),
      foldersDenied(other.foldersDenied),
      foldersSkipped(other.foldersSkipped),
      linksSkipped(other.linksSkipped),
      filesNotDownloaded(other.filesNotDownloaded),
      filesBadName(other.filesBadName),
      filesFailed(other.filesFailed),
      foldersForeign(other.foldersForeign),
      errors(std::move(other.errors)),
      errorsNotListed(other.errorsNotListed),
      firstCutShort(std::move(other.firstCutShort)),
      cancelled(other.cancelled) {
    other.roots.clear();
    other.errors.clear();
    // Moving from an optional leaves it engaged, so without the reset the old summary would still
    // name a place.
    other.firstCutShort.reset();
    cutShort = anyRootStopped(*this);
}

bool anyRootStopped(const Summary& summary) {
    for (const RootOutcome& root : summary.roots) {
        if (root.status == RootStatus::unreadable || root.cutShort) return true;
    }
    return false;
}

std::vector<std::filesystem::path> unreadableFolders(const Summary& summary) {
    std::vector<std::filesystem::path> folders;
    for (const WalkError& error : summary.errors) {
        if (error.folder) folders.push_back(error.path);
    }
    return folders;
}

std::vector<WalkError> failedFiles(const Summary& summary) {
    std::vector<WalkError> files;
    for (const WalkError& error : summary.errors) {
        if (!error.folder) files.push_back(error);
    }
    return files;
}

RefusedFolders refusedFolders(const Summary& summary, const std::vector<std::filesystem::path>& missing) {
    RefusedFolders out;
    // The count may exceed the names, since the error list is limited: 3 unreadable folders with 2
    // listed, plus 1 missing, give 4 and 3 names.
    out.unreadable = summary.foldersUnreadable + missing.size();
    out.foreign = summary.foldersForeign;
    for (const std::filesystem::path& folder : unreadableFolders(summary)) out.named.push_back(folder.string());
    for (const std::filesystem::path& folder : missing) out.named.push_back(folder.string());
    return out;
}

}  // namespace ddd::walk

namespace ddd::app {

std::optional<walk::WalkError> primaryRoot(const walk::Summary& summary) {
    if (summary.firstCutShort) return summary.firstCutShort;
    for (const auto& root : summary.roots) {
        // A duplicate carries the status of the root it repeats, which is the one to report.
        if (root.relation == walk::RootRelation::duplicate) continue;
        if (root.status != walk::RootStatus::unreadable) continue;
        walk::WalkError place;
        place.path = root.path;
        place.systemCode = static_cast<std::int32_t>(root.systemCode);
        return place;
    }
    return std::nullopt;
}

}  // namespace ddd::app
