#include "ddd/app/analysis/VehicleOpen.h"

#include <filesystem>
#include <optional>
#include <span>
#include <system_error>
#include <utility>

#include "ddd/app/settings/ArchiveInstance.h"
#include "ddd/app/settings/ScanRoots.h"
#include "ddd/archive/FileFacts.h"
#include "ddd/archive/FileStat.h"
#include "ddd/archive/SortFacts.h"
#include "ddd/common/FileRead.h"
#include "ddd/common/Paths.h"
#include "ddd/common/Text.h"
#include "ddd/tacho/CardFileShape.h"
#include "ddd/tacho/VehicleUnitFile.h"
#include "ddd/tacho/VuFileShape.h"
#include "ddd/tacho/VuParse.h"
#include "ddd/tacho/VuSpeed.h"
#include "ddd/vehicle/VehicleBuild.h"
#include "ddd/walk/DownloadWalk.h"
#include "ddd/walk/PathText.h"
#include "ddd/walk/Policy.h"
#include "ddd/walk/Summary.h"
#include "ddd/common/PageSentences.h"
#include "ddd/report/model/SourceFacts.h"
#include "ddd/tacho/GroupVerdicts.h"

namespace ddd::app {
namespace {

namespace fs = std::filesystem;

// The section whose entries label each download by kind and owner; the file sort keeps its
// facts in the same entries.
constexpr const char* kSortSection = "sort";
using archive::kSortSchema;
// The unreadable files a reply names; the rest are counted.
constexpr std::size_t kUnreadableFilesNamed = 20;

void noteUnreadableFile(OpenedVehicle& out, const fs::path& path) {
    if (out.unreadableFiles.size() < kUnreadableFilesNamed) out.unreadableFiles.push_back(path.string());
}

// Who the vehicle is. The nation of the plate is not part of it.
struct VehicleIdentity {
    std::string vin;
    std::string plate;
    bool vinUsable = false;
    bool plateUsable = false;
};

VehicleIdentity identityOf(const VuDownload& download) {
    VehicleIdentity id;
    id.vin = download.vin;
    id.plate = download.plate;
    id.vinUsable = !download.vinConflict && hasAlnum(download.vin);
    id.plateUsable = !download.plateConflict && hasAlnum(download.plate);
    return id;
}

// Whether a vehicle's VIN and plate name the vehicle: by the VIN, else, when there is none, by
// the plate.
bool namesVehicle(const std::string& vin, const std::string& plate, const VehicleIdentity& id) {
    if (hasAlnum(vin)) return id.vinUsable && vin == id.vin;
    return id.plateUsable && plate == id.plate;
}

// Whether a labelled file is one download of the vehicle. Texts compare exactly; a download that
// carries a VIN of its own never joins a vehicle by its plate, and a file that is not one
// download (two vehicles', the same unit's twice, bytes of no block after it) joins none.
bool labelMatches(const archive::SortFacts& label, const VehicleIdentity& id) {
    if (label.driverCard || label.companyCard || label.workshopCard || !label.vehicleUnit ||
        label.setAside != CardFileFault::none) {
        return false;
    }
    if (id.vinUsable) return !label.vinConflict && label.vin == id.vin;
    return !label.plateConflict && label.plate == id.plate && !hasAlnum(label.vin);
}

// Whether a unit file set aside for its shape (more than one download, two vehicles, bytes of no
// record after it) names the vehicle: its first download's vehicle or any other it holds a
// download of.
bool setAsideNamesVehicle(const archive::SortFacts& label, const VehicleIdentity& id) {
    if (label.setAside == CardFileFault::none || !label.vehicleUnit) return false;
    if (namesVehicle(label.vin, label.plate, id)) return true;
    for (const auto& [vin, plate] : label.otherVehicles)
        if (namesVehicle(vin, plate, id)) return true;
    return false;
}

// The verdict of one download through the lookup in force; `mark` is its file as the read opened
// it.
FileVerification verdictOf(const fs::path& path, std::span<const std::uint8_t> bytes, const sign::ReadMark& mark) {
    return sign::downloadVerdicts({path}, {bytes}, {mark}).front();
}

bool readDownload(const fs::path& path, std::vector<std::uint8_t>& bytes, sign::ReadMark& mark) {
    std::error_code ec;
    platform::FileStatus opened;
    if (!readFileBytes(walk::longPathForm(path), bytes, ec, kReadLimit, opened)) return false;
    mark = opened;
    return true;
}

// The search over the walk's files: judges each file once, by its archived label when that is
// fresh, else by reading it, and collects the downloads of the vehicle.
class VehicleSearch {
  public:
    VehicleSearch(OpenedVehicle& out, std::vector<VehicleUnitFile>& files,
                  std::vector<FileVerification>& verdicts, VehicleIdentity id, std::string openedFolded,
                  archive::Section& section)
        : out_(out),
          files_(files),
          verdicts_(verdicts),
          id_(std::move(id)),
          openedFolded_(std::move(openedFolded)),
          section_(section) {}

    bool sectionChanged() const { return sectionChanged_; }

    void onFile(const walk::FileEntry& entry) {
        const fs::path& path = *entry.path;
        if (entry.notDownloaded) return;
        if (walk::foldedPathView(path) == openedFolded_) return;
        if (!seen_.firstSight(path)) return;
        ++out_.filesLookedAt;
        const std::string key = archive::pathToUtf8(path);
        // The mark is taken before the bytes are read: a label read from bytes the file no longer
        // has is not kept.
        const std::optional<archive::FileStat> stat = archive::statFile(path);
        if (stat) {
            if (const std::optional<archive::SortFacts> label = archivedLabel(key, *stat)) {
                ++out_.filesFromArchive;
                if (labelMatches(*label, id_)) judgeByReading(path, key, std::nullopt);
                noteSetAside(path, *label);
                return;
            }
        }
        ++out_.filesRead;
        judgeByReading(path, key, stat);
    }

  private:
    // The fresh, readable archived label; none when there is none.
    std::optional<archive::SortFacts> archivedLabel(const std::string& key, const archive::FileStat& stat) {
        archive::SortFacts label;
        const archive::Section::ReadLock lock(section_);
        const archive::Section::Payload* payload = lock.findFresh(key, stat);
        if (payload == nullptr || !archive::decodeSortPayload(*payload, lock, label)) return std::nullopt;
        return label;
    }

    // A file of the vehicle that its shape keeps out of the model is named with why.
    void noteSetAside(const fs::path& path, const archive::SortFacts& label) {
        if (!setAsideNamesVehicle(label, id_)) return;
        if (const std::optional<report::SourceState> state = report::setAsideState(label.setAside)) {
            out_.setAside.push_back({toUtf8(path), report::sourceStateKey(*state)});
        }
    }

    // Reads the file once and asks every question of those bytes. Its label is kept under
    // `mark` (taken before the read; none for a file the archive labelled) while the file still
    // has it. The download joins the vehicle only when its own blocks name it, whatever a kept
    // label said.
    void judgeByReading(const fs::path& path, const std::string& key,
                        const std::optional<archive::FileStat>& mark) {
        std::vector<std::uint8_t> bytes;
        sign::ReadMark opened;
        if (!readDownload(path, bytes, opened)) {
            unreadable(path);
            return;
        }
        DriverIdentity card;
        std::int64_t cardTime = 0;
        if (archive::identityOfBytes(bytes, card, &cardTime)) {
            keep(path, key, mark, archive::sortFactsOfIdentity(card, cardTime));
            return;
        }
        VuDownload download = parseVuDownload(bytes);
        const archive::SortFacts label = archive::sortFactsOfDownload(bytes, download);
        keep(path, key, mark, label);
        if (labelMatches(label, id_)) {
            if (download.framed) add(path, bytes, std::move(download), opened);
            else noteDamaged(path);
        }
        if (mark) noteSetAside(path, label);
    }

    void unreadable(const fs::path& path) {
        ++out_.filesUnreadable;
        noteUnreadableFile(out_, path);
    }

    // A download of the vehicle that does not frame (cut, or damaged inside a block) is named
    // beside the whole ones, as a damaged card download is beside its driver's others.
    void noteDamaged(const fs::path& path) {
        out_.setAside.push_back({toUtf8(path), report::sourceStateKey(report::SourceState::damaged)});
    }

    void keep(const fs::path& path, const std::string& key, const std::optional<archive::FileStat>& mark,
              const archive::SortFacts& label) {
        if (!mark || !archive::stillMarked(path, *mark)) return;
        section_.build(key, *mark, [&label](archive::Section::Pools& pools) {
            return archive::encodeSortFacts(label, pools);
        });
        sectionChanged_ = true;
    }

    void add(const fs::path& path, std::span<const std::uint8_t> bytes, VuDownload&& download,
             const sign::ReadMark& mark) {
        verdicts_.push_back(verdictOf(path, bytes, mark));
        files_.emplace_back(bytes, std::move(download));
        out_.files.push_back(toUtf8(path));
    }

    OpenedVehicle& out_;
    std::vector<VehicleUnitFile>& files_;
    std::vector<FileVerification>& verdicts_;
    VehicleIdentity id_;
    std::string openedFolded_;
    archive::Section& section_;
    DownloadFilter seen_;
    bool sectionChanged_ = false;
};

// The folders of the search: the opened file's folder, then each search folder that is a
// folder now; the others are returned as unreachable.
struct SearchRoots {
    std::vector<walk::Root> roots;
    fs::path startFolder;
    std::vector<std::string> accepted;
    std::vector<fs::path> unreachable;
};

SearchRoots searchRootsOf(const fs::path& opened, const std::vector<std::string>& roots) {
    SearchRoots out;
    out.startFolder = opened.parent_path();
    auto addRoot = [&out](const fs::path& folder) {
        out.roots.push_back(walk::Root{folder, walk::broadRootKind(folder), false});
    };
    if (!out.startFolder.empty()) addRoot(out.startFolder);
    for (const std::string& text : roots) {
        if (text.empty()) continue;
        const fs::path folder(text);
        if (archive::isDirectory(folder)) {
            addRoot(folder);
            out.accepted.push_back(text);
        } else {
            out.unreachable.push_back(folder);
        }
    }
    return out;
}

// The start folder is searched without its subfolders, the search folders with theirs.
std::function<bool(const fs::path&)> folderFilter(const SearchRoots& search) {
    return [&search](const fs::path& folder) {
        if (folder.native() == search.startFolder.native()) return true;
        const std::string text = toUtf8(folder);
        for (const std::string& root : search.accepted) {
            if (isSameOrInside(root, text)) return true;
        }
        return false;
    };
}

void takeWalkFacts(const walk::Summary& summary, const SearchRoots& search,
                   OpenedVehicle& out) {
    out.cancelled = summary.cancelled;
    out.cutShort = summary.cutShort || walk::anyRootStopped(summary);
    walk::RefusedFolders refused = walk::refusedFolders(summary, search.unreachable);
    out.foldersUnreadable = refused.unreadable;
    out.unreadableFolders = std::move(refused.named);
    out.foldersForeign = refused.foreign;
    out.filesUnreadable += summary.filesBadName + summary.filesFailed;
    for (const walk::WalkError& file : walk::failedFiles(summary)) noteUnreadableFile(out, file.path);
    if (const std::optional<walk::WalkError> place = primaryRoot(summary)) {
        out.cutShortAt = profileTopFolder(place->path);
    }
    if (search.unreachable.empty()) return;
    out.cutShort = true;
    if (out.cutShortAt.empty()) out.cutShortAt = profileTopFolder(search.unreachable.front());
}

void searchVehicle(const fs::path& opened, const std::vector<std::string>& roots,
                   const walk::ProgressCallback& progress, archive::FileArchive& store,
                   const VehicleIdentity& id, std::vector<VehicleUnitFile>& files,
                   std::vector<FileVerification>& verdicts, OpenedVehicle& out) {
    const std::shared_ptr<archive::Section> section = store.open(kSortSection, kSortSchema);
    const SearchRoots search = searchRootsOf(opened, roots);
    walk::Options options(search.roots, true);
    options.enterFolder = folderFilter(search);
    VehicleSearch step(out, files, verdicts, id, walk::foldedUtf8Path(opened), *section);
    const walk::Summary summary = walk::walkRoots(
        options, [&step](const walk::FileEntry& entry) { step.onFile(entry); }, progress);
    takeWalkFacts(summary, search, out);
    // The labels are a cache: a failed save costs the next open some reading, nothing more.
    if (step.sectionChanged()) store.save(*section);
}

// Sets aside each download whose check fails beside one whose check does not, and takes the
// verdict of those left; gives those left that the documents name for their check.
std::vector<report::SourceFile> takeVerdicts(std::vector<VehicleUnitFile>& files,
                                             std::vector<FileVerification>& verdicts, OpenedVehicle& out) {
    const std::vector<bool> aside = sign::setAsideForCheck(verdicts);
    std::vector<VehicleUnitFile> keptFiles;
    std::vector<std::string> keptPaths;
    std::vector<FileVerification> keptVerdicts;
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (aside[i]) {
            out.setAside.push_back({out.files[i], sign::kFailedCheckKey});
            continue;
        }
        keptFiles.push_back(std::move(files[i]));
        keptPaths.push_back(std::move(out.files[i]));
        keptVerdicts.push_back(std::move(verdicts[i]));
    }
    files = std::move(keptFiles);
    out.files = std::move(keptPaths);
    out.verification = sign::groupVerdict(keptVerdicts);
    std::vector<std::string> names;
    for (const std::string& kept : out.files) names.push_back(fs::path(kept).filename().string());
    return report::sourcesNamedForTheirCheck(names, keptVerdicts);
}

}  // namespace

OpenedVehicle openVehicle(const std::string& path, const std::vector<std::string>& roots,
                          const walk::ProgressCallback& progress,
                          archive::FileArchive* archive) {
    OpenedVehicle out;
    const fs::path opened(path);
    std::vector<std::uint8_t> bytes;
    sign::ReadMark mark;
    if (!readDownload(opened, bytes, mark)) {
        out.message = sentence::kVehicleFileUnreadable;
        return out;
    }
    VuDownload download = parseVuDownload(bytes);
    // A download followed by another (the same unit's, a cut copy, another vehicle's, a card's),
    // or by bytes of no block, is no damaged file; nothing of it is analysed (two vehicles'
    // odometers would give one vehicle a negative distance).
    const CardFileFault fault = unitFileFault(bytes, download);
    if (fault != CardFileFault::none || !download.framed) {
        out.message = download.framed && namesTwoVehicles(download) ? sentence::kVehicleFileSeveral
                      : fault == CardFileFault::severalDownloads    ? sentence::kCardFileSeveral
                      : fault == CardFileFault::trailingBytes       ? sentence::kCardFileTrailing
                      : fault == CardFileFault::strayBytes          ? sentence::kCardFileStray
                      : isSpeedOnlyVuDownload(bytes)                ? sentence::kSpeedOnlyVuFile
                                                                    : sentence::kVehicleFileUnreadable;
        return out;
    }
    const VehicleIdentity id = identityOf(download);
    std::vector<FileVerification> verdicts{verdictOf(opened, bytes, mark)};
    std::vector<VehicleUnitFile> files;
    files.emplace_back(bytes, std::move(download));
    out.files.push_back(path);
    std::vector<std::uint8_t>().swap(bytes);  // the record keeps what it needs

    if (id.vinUsable || id.plateUsable) {
        archive::FileArchive& store = archive != nullptr ? *archive : archive::fileArchive();
        searchVehicle(opened, roots, progress, store, id, files, verdicts, out);
    }
    std::vector<report::SourceFile> named = takeVerdicts(files, verdicts, out);

    out.model = std::make_shared<vehicle::VehicleModel>(vehicle::buildVehicleModel(files));
    out.model->namedSources = std::move(named);
    for (const SetAsideUnitFile& file : out.setAside)
        out.model->setAside.push_back({fs::path(file.path).filename().string(), file.reason});
    out.ok = out.model->ok;
    if (!out.ok) out.message = sentence::kVehicleFileUnreadable;
    return out;
}

std::vector<std::string> vehicleSearchRoots(const AppSettings& settings) {
    std::vector<std::string> roots = settings.vuRoots;
    for (const std::string& folder : settings.finderRoots) {
        if (!isTooLargeFolder(folder)) roots.push_back(folder);
    }
    return roots;
}

}  // namespace ddd::app
