#include "ddd/report/export/BatchPlan.h"

#include <algorithm>
#include <exception>
#include <unordered_set>
#include <variant>

#include "ddd/archive/FileFacts.h"
#include "ddd/common/PageSentences.h"
#include "ddd/common/Text.h"
#include "ddd/platform/LargePages.h"
#include "ddd/report/export/DriverFold.h"
#include "ddd/report/model/PeriodViews.h"
#include "ddd/report/model/ReportBuild.h"
#include "ddd/report/model/SourceFacts.h"
#include "ddd/report/text/Languages.h"
#include "ddd/report/text/PeriodTexts.h"
#include "ddd/report/text/TachoTerms.h"
#include "ddd/tacho/CardFields.h"
#include "ddd/tacho/CardIdentity.h"
#include "ddd/walk/CorpusScan.h"
#include "ddd/walk/Policy.h"
#include "ddd/walk/Summary.h"

namespace ddd::report {

namespace {

bool keptInFolderName(unsigned char byte) {
    return byte >= 0x80 || (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
           (byte >= '0' && byte <= '9') || byte == ' ' || byte == '-' || byte == '.' ||
           byte == '_';
}

std::uint32_t clamp32(std::uint64_t value) {
    return value > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(value);
}

}  // namespace

std::string driverNameText(std::string_view driver, std::string_view card, std::uint32_t nation) {
    std::string text;
    if (!driver.empty()) {
        text.append(driver).append(" ").append(card);
    } else {
        text.append(card);
    }
    if (nation != 0) {
        // The folder names stay German whatever language the calling thread has set.
        const LanguageScope german("de");
        if (!text.empty()) text += ' ';
        text += countryName(nation);
    }
    return text;
}

namespace {

struct SetAsideReason {
    SetAsideKind kind;
    const char* reason;
};

// One row a kind of file set aside; the reasons are the page tables' German texts.
constexpr SetAsideReason kSetAsideReasons[] = {
    {SetAsideKind::cut, "abgeschnittener Kartendownload"},
    {SetAsideKind::severalDownloads, "mehr als ein Download in einer Datei"},
    {SetAsideKind::trailingBytes, "Download mit Bytes ohne Datensatz dahinter"},
    {SetAsideKind::strayBytes, "Download mit Bytes ohne Datensatz davor oder dazwischen"},
    {SetAsideKind::damaged, sentence::kCardDataDamaged},
};

std::string nameTextOf(const DriverIdentity& id) {
    return driverNameText(joinNames(id.firstNames.text, id.surname.text), cardNumberText(id.cardNumber), 0);
}

// The folder name of a driver named by a download's identity, as the analysis names him by it.
std::string folderNameOf(const DriverIdentity& id) {
    return driverFolderName(driverNameText(joinNames(id.firstNames.text, id.surname.text),
                                           cardNumberText(id.cardNumber), id.issuingNation));
}

}  // namespace

const char* setAsideReason(SetAsideKind kind) {
    for (const SetAsideReason& row : kSetAsideReasons) {
        if (row.kind == kind) return row.reason;
    }
    return sentence::kCardDataDamaged;
}

std::string driverOfFile(const std::filesystem::path& path) {
    const auto identity = readDriverIdentity(path);
    const auto* id = std::get_if<DriverIdentity>(&identity);
    if (id == nullptr) return {};
    return nameTextOf(*id);
}

SkippedFile setAsideFile(const std::filesystem::path& path, const std::string& failure) {
    const CutIdentity aside = readCutDriverIdentity(path);
    if (aside.setAside()) {
        const SetAsideKind kind = aside.cut                                               ? SetAsideKind::cut
                                  : aside.fault == CardFileFault::severalDownloads ? SetAsideKind::severalDownloads
                                  : aside.fault == CardFileFault::strayBytes       ? SetAsideKind::strayBytes
                                                                                   : SetAsideKind::trailingBytes;
        return {path.string(), setAsideReason(kind), aside.identity ? nameTextOf(*aside.identity) : std::string()};
    }
    return {path.string(), failure.empty() ? setAsideReason(SetAsideKind::damaged) : failure, driverOfFile(path)};
}

std::string driverFolderName(std::string_view nameText) {
    // Bytes that start no UTF-8 sequence would otherwise let two names that differ only there
    // share one folder once the path is made.
    std::string name = validUtf8(nameText);
    for (char& c : name) {
        if (!keptInFolderName(static_cast<unsigned char>(c))) c = '_';
    }
    while (!name.empty() && (name.back() == ' ' || name.back() == '.')) name.pop_back();
    return name.empty() ? std::string("unbekannt") : name;
}

std::string DriverFolderNames::take(const std::string& name) {
    std::string taken = name;
    for (unsigned n = 2; taken_.count(taken) != 0; ++n) taken = name + " (" + std::to_string(n) + ")";
    taken_.insert(taken);
    return taken;
}

namespace {

// What a driver's plan reads from his parsed downloads, made while they are held: the first half
// of his analysis, his name and folder name, the count of his files analysed, his sources and
// the record of them.
struct ReadFromCards {
    MergedCards merged;
    std::uint32_t filesMerged = 0;
    std::vector<SourceFile> sources;
    std::string folderName;
    Provenance provenance;
};

BuildOptions buildOptionsOf(const DriverPlanInputs& inputs) {
    BuildOptions options;
    options.ruleSet = inputs.ruleSet;
    options.threadLimit = 0;
    options.night = inputs.night;
    return options;
}

// None when no download parsed, the analysis failed (its reason in `failure` when given) or the
// name filter misses the folder name.
std::optional<ReadFromCards> readDriverCards(const std::vector<std::filesystem::path>& requested,
                                             const ParsedDriverFiles& group, const DriverPlanInputs& inputs,
                                             std::string* failure) {
    // Copies of one content are counted and listed as the separate files they are; their bytes
    // are held once and merged once, since a copy adds no record its equal does not.
    // Null where a requested file gave no card: the sources record skips those, so the paths
    // need no copy of their own.
    const std::vector<const DriverCardFile*> cards = cardsOfRequested(requested, group);
    if (std::all_of(cards.begin(), cards.end(), [](const DriverCardFile* card) { return card == nullptr; }))
        return std::nullopt;
    std::vector<const DriverCardFile*> distinct;
    distinct.reserve(group.files.size());
    for (const auto& file : group.files) distinct.push_back(file.get());
    ReadFromCards read;
    read.merged = mergeForModel(distinct, buildOptionsOf(inputs));
    if (read.merged.failure) {
        if (failure) *failure = read.merged.failure->error;
        return std::nullopt;
    }
    ReportModel identity;
    fillIdentity(identity, *read.merged.merge);
    read.folderName = driverFolderName(driverNameText(identity.driver, identity.card, identity.nation));
    if (!inputs.nameFilter.empty() && read.folderName.find(inputs.nameFilter) == std::string::npos)
        return std::nullopt;
    const std::vector<const DriverCardFile*> analysedList = analysedCardFiles(distinct);
    const std::unordered_set<const DriverCardFile*> analysed(analysedList.begin(), analysedList.end());
    read.filesMerged = static_cast<std::uint32_t>(std::count_if(
        cards.begin(), cards.end(), [&](const DriverCardFile* card) { return card != nullptr && analysed.count(card) != 0; }));
    read.sources = describeGroupSources(requested, group);
    // The analysis merged the same downloads' days: the record of the sources takes them as
    // they are rather than merging them again while every download is held.
    read.provenance = buildProvenance(requested, cards, identity.driver, identity.card, identity.nation,
                                      read.merged.merge->merged);
    return read;
}

// The plan from what was read of the downloads: the second half of the analysis, the months and
// the folder name taken from `names`.
std::optional<PlannedReport> planFromRead(std::optional<ReadFromCards> read, const DriverPlanInputs& inputs,
                                          DriverFolderNames& names) {
    if (!read) return std::nullopt;
    PlannedReport report;
    report.model = finishReportModel(std::move(read->merged), buildOptionsOf(inputs));
    report.model.filesMerged = read->filesMerged;
    report.model.sources = std::move(read->sources);
    if (!inputs.periodKey.empty()) {
        report.monthKeys = {inputs.periodKey};
    } else {
        report.monthKeys = shiftMonthKeys(report.model);
    }
    if (report.monthKeys.empty()) return std::nullopt;
    report.folderName = names.take(read->folderName);
    report.provenance = std::move(read->provenance);
    report.provenance.sources = report.model.sources;
    return report;
}

// The plan of planDriver; `letGo` is called once the parsed downloads are read for the last time,
// before the rules are checked, so that a caller who owns them frees them before the analysis's
// largest step.
template <typename LetGo>
std::optional<PlannedReport> planDriverLettingGo(const std::vector<std::filesystem::path>& requested,
                                                 const ParsedDriverFiles& group, const DriverPlanInputs& inputs,
                                                 DriverFolderNames& names, std::string* failure, LetGo&& letGo) {
    std::optional<ReadFromCards> read = readDriverCards(requested, group, inputs, failure);
    letGo();
    return planFromRead(std::move(read), inputs, names);
}

// Whether the name filter can pass the driver of these files: the analysis names him by the
// identity of one of his downloads, so none that the filter passes leaves him out whatever the
// downloads hold. A file whose identity does not read gives the analysis no identity either.
bool nameFilterCanPass(const DriverFiles& files, const std::string& filter) {
    if (filter.empty()) return true;
    return std::any_of(files.begin(), files.end(), [&](const std::filesystem::path& file) {
        const auto identity = readDriverIdentity(file);
        const auto* id = std::get_if<DriverIdentity>(&identity);
        return id != nullptr && folderNameOf(*id).find(filter) != std::string::npos;
    });
}

// What a driver's plan reads from his downloads folded a lot at a time (foldDriverFiles); none
// with `whole` set when the group needs all of them at once. A driver the name filter cannot
// pass is not folded: his downloads are only read and checked for what would have the analysis
// refuse him (whole set then), since a refused driver's files are named whatever the filter.
std::optional<ReadFromCards> readFoldedCards(const DriverFiles& files, const DriverPlanInputs& inputs,
                                             std::size_t lotSize, bool& whole) {
    if (!nameFilterCanPass(files, inputs.nameFilter)) {
        whole = needsWholeRead(files, buildOptionsOf(inputs), lotSize);
        return std::nullopt;
    }
    FoldedDriver folded = foldDriverFiles(files, buildOptionsOf(inputs), lotSize);
    whole = folded.whole;
    if (whole || !folded.anyCard) return std::nullopt;
    ReadFromCards read;
    read.merged = std::move(folded.merged);
    ReportModel identity;
    fillIdentity(identity, *read.merged.merge);
    read.folderName = driverFolderName(driverNameText(identity.driver, identity.card, identity.nation));
    if (!inputs.nameFilter.empty() && read.folderName.find(inputs.nameFilter) == std::string::npos)
        return std::nullopt;
    read.filesMerged = folded.filesMerged;
    read.sources = std::move(folded.sources);
    read.provenance = std::move(folded.provenance);
    read.provenance.driver = identity.driver;
    read.provenance.card = identity.card;
    read.provenance.nation = identity.nation;
    return read;
}

// A driver of fewer files frees too little to be worth it: giving pages back walks every arena
// (about 5 ms a call, measured in the export of all drivers over 2,000 and 20,000 downloads).
constexpr std::size_t kFilesWorthReturningPages = 128;

}  // namespace

std::optional<PlannedReport> planDriver(const std::vector<std::filesystem::path>& requested,
                                        const ParsedDriverFiles& group,
                                        const DriverPlanInputs& inputs, DriverFolderNames& names,
                                        std::string* failure) {
    return planDriverLettingGo(requested, group, inputs, names, failure, [] {});
}

std::optional<SetAsideListing> planSetAsideDriver(const SetAsideDriverFiles& driver, const DriverPlanInputs& inputs,
                                                  DriverFolderNames& names) {
    std::optional<DriverIdentity> identity;
    for (const std::filesystem::path& file : driver.files) {
        if ((identity = archive::identityOfKey(file, driver.key))) break;
    }
    if (!identity) return std::nullopt;
    SetAsideListing listing;
    Provenance& provenance = listing.provenance;
    provenance.driver = joinNames(identity->firstNames.text, identity->surname.text);
    provenance.card = cardNumberText(identity->cardNumber);
    provenance.nation = identity->issuingNation;
    for (const std::filesystem::path& file : driver.files)
        provenance.sources.push_back(unusedSource(file.filename().string(), unusedState(readCutDriverIdentity(file))));
    listing.folderName = folderNameOf(*identity);
    if (!inputs.nameFilter.empty() && listing.folderName.find(inputs.nameFilter) == std::string::npos)
        return std::nullopt;
    listing.folderName = names.take(listing.folderName);
    return listing;
}

namespace {

const char* skipReasonText(SkipReason reason) {
    switch (reason) {
        case SkipReason::unreadable:
            return "Datei nicht lesbar";
        case SkipReason::notACardDownload:
            return "keine Fahrerkarten-Datei";
        case SkipReason::cut:
            return "abgeschnittener Kartendownload";
        case SkipReason::nameNotText:
            return "Dateiname ist kein gültiger Text, bitte umbenennen";
        default:
            return "Fahrerkarte ohne Identifikation";
    }
}

// A file the scan set aside (cut, more than one download, bytes after it) that names its driver
// was read: it is listed with the driver's unusable files under its kind's reason; one that
// names nobody stays among the files not read, under that reason too.
void listSkippedFiles(DriverReportPlan& plan, const CorpusTally& scan) {
    std::uint64_t unusable = 0;
    for (const SkippedScanFile& file : scan.skippedFiles) {
        if (file.reason == SkipReason::cut) {
            SkippedFile aside = setAsideFile(file.path, {});
            if (!aside.driver.empty()) {
                ++unusable;
                if (plan.unusable.size() < kSkippedListed) plan.unusable.push_back(std::move(aside));
                else ++plan.unusableMore;
                continue;
            }
            if (plan.skipped.size() < kSkippedListed) plan.skipped.push_back(std::move(aside));
            continue;
        }
        if (plan.skipped.size() < kSkippedListed)
            plan.skipped.push_back({file.path.string(), skipReasonText(file.reason), {}});
    }
    // The scan lists only the first ones (a file the walk could not take among them, as far as
    // the walk listed it); the rest are counted without a name.
    plan.filesUnreadable = clamp32(scan.filesSkipped + scan.filesUnreadable - unusable);
    plan.skippedMore = clamp32(scan.filesSkipped - unusable - plan.skipped.size() + scan.filesUnreadable);
    // After the files, each folder whose name is no valid text, with what to do: it was not
    // entered, so its drivers' downloads are not in the export (it counts among the unreadable
    // folders, not in skippedMore).
    for (const std::filesystem::path& folder : scan.foldersNotText) {
        if (plan.skipped.size() < kSkippedListed)
            plan.skipped.push_back({folder.string(), "Ordnername ist kein gültiger Text, bitte umbenennen", {}});
    }
}

}  // namespace

std::optional<PlannedReport> planDriverFiles(const DriverFiles& files, const DriverPlanInputs& inputs,
                                             DriverFolderNames& names, std::string* failure) {
    return planDriverFiles(files, inputs, names, failure, kDownloadsPerFoldedLot);
}

std::optional<PlannedReport> planDriverFiles(const DriverFiles& files, const DriverPlanInputs& inputs,
                                             DriverFolderNames& names, std::string* failure, std::size_t lotSize,
                                             bool* folded) {
    // A file that changed since the scan is read as it is now; one that no longer parses is
    // named in the driver's sources as skipped.
    const bool returnPages = files.size() >= kFilesWorthReturningPages;
    bool whole = false;
    std::optional<ReadFromCards> read = readFoldedCards(files, inputs, lotSize, whole);
    if (folded != nullptr) *folded = !whole;
    if (!whole) {
        if (returnPages) platform::returnFreedPages();
        return planFromRead(std::move(read), inputs, names);
    }
    // A group that needs all its downloads at once is read whole again.
    ParsedDriverFiles group = parseDriverFilesOnce(files);
    if (returnPages) platform::returnFreedPages();
    return planDriverLettingGo(files, group, inputs, names, failure, [&group, returnPages] {
        group = ParsedDriverFiles();
        if (returnPages) platform::returnFreedPages();
    });
}

DriverReportPlan scanDriverReports(const std::string& folder, std::string_view periodKey,
                                   std::string_view nameFilter, RuleSet ruleSet,
                                   const NightOptions& night) {
    DriverReportPlan plan;
    CorpusFacts scan;
    try {
        const std::filesystem::path root(folder);
        scan = scanCorpusFacts(root, true, walk::broadRootKind(root), ScanVehicles::yes, kSkippedListed);
    } catch (const std::exception& e) {
        plan.ok = false;
        plan.error = std::string("Ordner-Scan fehlgeschlagen: ") + e.what();
        return plan;
    } catch (...) {
        plan.ok = false;
        plan.error = "Ordner-Scan fehlgeschlagen.";
        return plan;
    }
    plan.filesVehicle = clamp32(scan.vehicleUnitFiles);
    listSkippedFiles(plan, scan);
    plan.foldersUnreadable = clamp32(scan.foldersUnreadable);
    plan.foldersSkipped = clamp32(scan.foldersSkipped);
    const auto status = static_cast<walk::RootStatus>(scan.rootStatus);
    if (status == walk::RootStatus::notReady || status == walk::RootStatus::unreadable) {
        plan.ok = false;
        plan.error = "Der gewählte Ordner konnte nicht gelesen werden.";
        return plan;
    }
    plan.incomplete = status != walk::RootStatus::complete || plan.foldersUnreadable > 0;
    plan.inputs.ruleSet = ruleSet;
    plan.inputs.night = night;
    plan.inputs.nameFilter = std::string(nameFilter);
    plan.inputs.periodKey = normalisePeriodKey(periodKey);
    plan.drivers.reserve(scan.drivers.size());
    for (auto& [key, paths] : scan.drivers) plan.drivers.push_back(std::move(paths));
    for (auto& [key, paths] : scan.setAsideDrivers) plan.setAsideDrivers.push_back({key, std::move(paths)});
    return plan;
}

DriverReportPlan planDriverReports(const std::string& folder, std::string_view periodKey,
                                   std::string_view nameFilter, RuleSet ruleSet,
                                   const NightOptions& night) {
    DriverReportPlan plan = scanDriverReports(folder, periodKey, nameFilter, ruleSet, night);
    DriverFolderNames names;
    for (const DriverFiles& files : plan.drivers) {
        if (auto report = planDriverFiles(files, plan.inputs, names)) plan.reports.push_back(std::move(*report));
    }
    return plan;
}

}  // namespace ddd::report
