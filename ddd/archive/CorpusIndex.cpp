/*
 * Walks the roots and sorts the files found into driver groups, cut downloads and files that are
 * no card. The walk hands its files to step, which first tries the label kept in the archive and
 * reads the file only when that gives none; both ways end in addLabel. Pruning and saving come
 * after the walk, because pruning needs the complete set of paths that step has gathered.
 */
#include "ddd/archive/CorpusIndex.h"

#include <exception>
#include <new>
#include <optional>
#include <unordered_set>

#include "ddd/archive/FileFacts.h"
#include "ddd/archive/Prune.h"
#include "ddd/walk/DownloadWalk.h"
#include "ddd/walk/PathText.h"

namespace ddd {
namespace {

// Counts the label into the index: a card under its driver key (a file of several cards'
// downloads under each), anything else as no card.
void addLabel(CorpusIndex& index, const archive::FileLabel& label,
              const std::filesystem::path& path) {
    // A cut file that still names its card goes here too, not to the unreadable ones.
    if (label.card) {
        index.drivers[label.key].push_back(path);
        for (const std::string& other : label.otherKeys) index.drivers[other].push_back(path);
    } else if (label.cut) {
        // A cut card download that names no card: unreadable, and named as such.
        ++index.filesUnreadable;
        index.unreadableFiles.push_back(path);
    } else {
        ++index.filesNotCard;
    }
}

}  // namespace

CorpusIndex scanCorpusIndex(const std::vector<walk::Root>& roots, archive::FileArchive* archive,
                            const std::function<bool(const walk::Progress&)>& progress,
                            bool allExtensions) {
    CorpusIndex index;
    std::shared_ptr<archive::Section> section;
    if (archive != nullptr) section = archive->open("corpus", kCorpusSchema);
    std::unordered_set<std::string> seenTexts;

    const auto step = [&](const walk::FileEntry& entry) {
        const std::filesystem::path& path = *entry.path;
        std::optional<archive::FileStat> stat;
        std::string text;
        if (section) {
            try {
                text = archive::pathToUtf8(path);
            } catch (const std::bad_alloc&) {
                // Running out of memory says nothing about this file, so it leaves step instead of
                // counting as an unreadable file.
                throw;
            } catch (const std::exception&) {
                ++index.filesUnreadable;
                return;
            }
            // Noted before the stat, so a file that the walk found but that cannot be queried is
            // still passed to the pruning as seen.
            seenTexts.insert(text);
            stat = archive::statFile(path);
            if (stat) {
                if (const auto payload = section->get(text, *stat)) {
                    archive::FileLabel label;
                    // A payload that does not decode falls through to reading the file.
                    if (archive::decodeCorpusPayload(payload->bytes, label)) {
                        addLabel(index, label, path);
                        ++index.cacheHits;
                        return;
                    }
                }
            }
        }
        // Checked after the archive, so a fresh label still serves a file that is not downloaded.
        if (entry.notDownloaded && entry.sweep) {
            ++index.filesNotDownloaded;
            return;
        }
        const std::optional<archive::FileLabel> label =
            archive::corpusFactsOfFile(walk::longPathForm(path));
        if (!label) {
            ++index.filesUnreadable;
            return;
        }
        addLabel(index, *label, path);
        ++index.filesRead;
        // Kept under the mark taken before the read, only while the file still has it.
        if (section && stat && archive::stillMarked(path, *stat))
            section->put(text, *stat, {archive::encodeFileFacts(*label), {}});
    };

    DownloadWalk walked = walkTachoDownloads(roots, step, progress, allExtensions);
    index.filesScanned = walked.filesScanned;
    index.foldersUnreadable = walked.foldersUnreadable;
    index.walkIncomplete = walked.walkIncomplete;
    // pruneGone below takes the summary from index.walk, so this move has to come first.
    index.walk = std::move(walked.walk);
    if (section) {
        index.archiveRemoved = archive::pruneGone(*section, index.walk, seenTexts, {}, {});
        archive->save(*section);
    }
    return index;
}

CorpusIndex scanCorpusIndex(const std::filesystem::path& folder, archive::FileArchive* archive,
                            bool allExtensions) {
    return scanCorpusIndex({walk::Root{folder}}, archive, {}, allExtensions);
}

}  // namespace ddd
