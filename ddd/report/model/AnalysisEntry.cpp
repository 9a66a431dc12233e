#include "ddd/report/model/AnalysisEntry.h"

#include <algorithm>
#include <filesystem>

#include <system_error>
#include "ddd/common/Diag.h"
#include "ddd/common/FileRead.h"
#include "ddd/common/PageSentences.h"
#include "ddd/report/model/ReportBuild.h"
#include "ddd/report/model/SourceFacts.h"
#include "ddd/report/text/Translate.h"
#include "ddd/tacho/CardBatch.h"
#include "ddd/tacho/CardContainer.h"
#include "ddd/tacho/CardFileShape.h"
#include "ddd/tacho/CardIdentity.h"
#include "ddd/tacho/GroupVerdicts.h"

namespace ddd::report {

std::string fileRefusal(const std::string& utf8Path) {
    std::vector<std::uint8_t> bytes;
    std::error_code ec;
    if (!readFileBytes(std::filesystem::path(utf8Path), bytes, ec, kReadLimit))
        return sentence::kFileUnreadable;
    if (bytes.empty()) return sentence::kFileEmpty;
    switch (cardFileFault(bytes)) {
        case CardFileFault::severalDownloads:
            return sentence::kCardFileSeveral;
        case CardFileFault::trailingBytes:
            // Every record is whole: never called cut or damaged.
            return sentence::kCardFileTrailing;
        case CardFileFault::strayBytes:
            return sentence::kCardFileStray;
        case CardFileFault::none:
            break;
    }
    const TlvFraming framing = frameTlvRecords(bytes);
    if (framing.error && framing.neededBytes > bytes.size()) {
        // Where the file ends is all it says: the size the cut record declares is no size of the
        // whole download, and a clerk would read it as one.
        return fillPlaceholders(kCutRefusal, std::to_string(bytes.size()), {});
    }
    return sentence::kCardFileDamaged;
}

namespace {

bool allDigits(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

}  // namespace

std::string translateRefusal(const std::string& german) {
    const std::string_view pattern = kCutRefusal;
    const std::size_t at = pattern.find("{0}");
    const std::string_view before = pattern.substr(0, at);
    const std::string_view after = pattern.substr(at + 3);
    const std::string_view text = german;
    if (text.size() > before.size() + after.size() && text.starts_with(before) && text.ends_with(after)) {
        const std::string_view number = text.substr(before.size(), text.size() - before.size() - after.size());
        if (allDigits(number)) return translateFill(kCutRefusal, std::string(number), {});
    }
    return translate(german);
}

namespace {

// The files of an analysis read one by one: those that parsed, in order, with their bytes, and
// those set aside (cut, more than one download, foreign bytes after the download) at their
// place in the request.
struct LoadedFiles {
    std::vector<DriverCardFile> cards;
    std::vector<std::vector<std::uint8_t>> buffers;  // buffers[k] backs cards[k]
    std::vector<std::size_t> cardAt;                  // the request index of cards[k]
    std::vector<FileVerification> verdicts;           // verdicts[k] of cards[k]
    std::vector<sign::ReadMark> marks;                // marks[k]: cards[k]'s file as its read opened it
    std::vector<std::pair<std::size_t, SourceFile>> setAside;
    std::string setAsidePath;  // the first of them
};

std::string fileName(const std::string& path) { return std::filesystem::path(path).filename().string(); }

// Loads every file; the first that is neither parsed nor set aside ends the load with its
// refusal in `error` (when it is empty).
LoadedFiles loadFiles(const std::vector<std::string>& paths, std::string& error) {
    LoadedFiles out;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        std::string fileError;
        std::string failedPath;
        std::vector<std::vector<std::uint8_t>> bytes;
        std::vector<sign::ReadMark> mark;
        std::vector<DriverCardFile> card = loadDriverCardFiles({paths[i]}, bytes, fileError, &failedPath, &mark);
        if (fileError.empty() && card.size() == 1 && bytes.size() == 1 && mark.size() == 1) {
            // The card points into the heap block of its bytes, which a move keeps.
            out.cards.push_back(std::move(card.front()));
            out.buffers.push_back(std::move(bytes.front()));
            out.marks.push_back(mark.front());
            out.cardAt.push_back(i);
            continue;
        }
        if (fileError.empty()) continue;
        // A download of the driver that is no whole download is named beside the others and
        // nothing of it analysed; the parser's words and the path go to the log.
        app::logDiag(("analysis refused: " + fileError).c_str());
        const CutIdentity read = readCutDriverIdentity(std::filesystem::path(paths[i]));
        if (read.setAside() && read.identity) {
            out.setAside.emplace_back(i, unusedSource(fileName(paths[i]), unusedState(read)));
            if (out.setAsidePath.empty()) out.setAsidePath = paths[i];
            continue;
        }
        if (error.empty()) error = failedPath.empty() ? fileError : fileRefusal(failedPath);
        break;
    }
    return out;
}

// Takes the verdict of every loaded download and sets aside, at its place in the request, each
// whose check fails beside one whose check does not.
void takeVerdicts(LoadedFiles& loaded, const std::vector<std::string>& paths) {
    std::vector<std::filesystem::path> files;
    std::vector<std::span<const std::uint8_t>> views;
    for (std::size_t k = 0; k < loaded.cards.size(); ++k) {
        files.emplace_back(paths[loaded.cardAt[k]]);
        views.emplace_back(loaded.buffers[k]);
    }
    loaded.verdicts = sign::downloadVerdicts(files, views, loaded.marks);
    const std::vector<bool> aside = setAsideCards(cardFilePointers(loaded.cards), loaded.verdicts);
    if (std::find(aside.begin(), aside.end(), true) == aside.end()) return;
    LoadedFiles kept;
    for (std::size_t k = 0; k < loaded.cards.size(); ++k) {
        if (aside[k]) {
            loaded.setAside.emplace_back(loaded.cardAt[k], unusedSource(fileName(paths[loaded.cardAt[k]]),
                                                                         SourceState::tampered));
            continue;
        }
        kept.cards.push_back(std::move(loaded.cards[k]));
        kept.buffers.push_back(std::move(loaded.buffers[k]));
        kept.cardAt.push_back(loaded.cardAt[k]);
        kept.verdicts.push_back(std::move(loaded.verdicts[k]));
        kept.marks.push_back(loaded.marks[k]);
    }
    kept.setAside = std::move(loaded.setAside);
    kept.setAsidePath = std::move(loaded.setAsidePath);
    loaded = std::move(kept);
}

}  // namespace

ReportModel analyseDriverFiles(const std::vector<std::string>& paths, const BuildOptions& options,
                               std::string& error) {
    LoadedFiles loaded = loadFiles(paths, error);
    // The office reads what it can act on: the refusal of the file, without its path.
    if (!error.empty()) return failedModel(error);
    takeVerdicts(loaded, paths);
    if (loaded.cards.empty() && !loaded.setAside.empty()) {
        error = fileRefusal(loaded.setAsidePath);
        return failedModel(error);
    }
    if (loaded.cards.empty()) return failedModel(sentence::kNoCardFile);
    const std::vector<const DriverCardFile*> pointers = cardFilePointers(loaded.cards);
    ReportModel model = buildReportModel(pointers, options);
    std::vector<std::string> names;
    for (std::size_t k = 0; k < loaded.cards.size(); ++k) names.push_back(fileName(paths[loaded.cardAt[k]]));
    const std::vector<SourceFile> described = describeParsedSources(names, loaded.verdicts, pointers);
    model.verification = analysedVerdict(pointers, loaded.verdicts);
    // Every file at its place in the request: the analysed and the set-aside ones.
    std::vector<std::pair<std::size_t, SourceFile>> all = std::move(loaded.setAside);
    for (std::size_t k = 0; k < described.size(); ++k) all.emplace_back(loaded.cardAt[k], described[k]);
    std::stable_sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    model.sources.clear();
    for (auto& [at, source] : all) model.sources.push_back(std::move(source));
    return model;
}

}  // namespace ddd::report
