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

namespace ddd::report {

std::string fileRefusal(const std::string& utf8Path) {
    std::vector<std::uint8_t> bytes;
    std::error_code ec;
    if (!readFileBytes(std::filesystem::path(utf8Path), bytes, ec, kReadLimit))
        return sentence::kFileUnreadable;
    if (bytes.empty()) return sentence::kFileEmpty;
    const TlvFraming framing = frameTlvRecords(bytes);
    if (framing.error && framing.neededBytes > bytes.size()) {
        return fillFirstPlaceholders(sentence::kCardFileCut, std::to_string(bytes.size()),
                                     std::to_string(framing.neededBytes));
    }
    return sentence::kCardFileDamaged;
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
    ReportModel model = buildReportModel(cardFilePointers(cards), options);
    // Without an error every path gave one card, in order, backed by the buffer of its place.
    for (std::size_t i = 0; i < cards.size() && i < paths.size() && i < buffers.size(); ++i) {
        model.sources.push_back(describeCardSource(
            std::filesystem::path(paths[i]).filename().string(), buffers[i], cards[i]));
    }
    return model;
}

}  // namespace ddd::report
