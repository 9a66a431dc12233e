#include "ddd/report/model/AnalysisEntry.h"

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

ReportModel analyseDriverFiles(const std::vector<std::string>& paths, const BuildOptions& options,
                               std::string& error) {
    std::vector<std::vector<std::uint8_t>> buffers;
    std::string failedPath;
    const std::vector<DriverCardFile> cards = loadDriverCardFiles(paths, buffers, error, &failedPath);
    if (!error.empty()) {
        // The parser's words and the path go to the log; the office reads what it can act on.
        app::logDiag(("analysis refused: " + error).c_str());
        error = failedPath.empty() ? error : fileRefusal(failedPath);
        return failedModel(error);
    }
    if (cards.empty()) return failedModel(sentence::kNoCardFile);
    const std::vector<const DriverCardFile*> pointers = cardFilePointers(cards);
    ReportModel model = buildReportModel(pointers, options);
    // Without an error every path gave one card, in order, backed by the buffer of its place.
    std::vector<std::string> names;
    std::vector<std::span<const std::uint8_t>> views;
    for (std::size_t i = 0; i < cards.size() && i < paths.size() && i < buffers.size(); ++i) {
        names.push_back(std::filesystem::path(paths[i]).filename().string());
        views.emplace_back(buffers[i]);
    }
    model.sources = describeParsedSources(
        names, views, std::vector<const DriverCardFile*>(pointers.begin(), pointers.begin() + views.size()));
    return model;
}

}  // namespace ddd::report
