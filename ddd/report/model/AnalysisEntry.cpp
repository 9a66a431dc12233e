#include "ddd/report/model/AnalysisEntry.h"

#include <filesystem>

#include "ddd/report/model/ReportBuild.h"
#include "ddd/report/model/SourceFacts.h"
#include "ddd/tacho/CardBatch.h"

namespace ddd::report {
ReportModel analyseDriverFiles(const std::vector<std::string>& paths, const BuildOptions& options,
                               std::string& error) {
    std::vector<std::vector<std::uint8_t>> buffers;
    const std::vector<DriverCardFile> cards = loadDriverCardFiles(paths, buffers, error);
    if (!error.empty()) return failedModel(error);
    if (cards.empty()) return failedModel("no readable card files");
    ReportModel model = buildReportModel(cardFilePointers(cards), options);
    // Without an error every path gave one card, in order, backed by the buffer of its place.
    for (std::size_t i = 0; i < cards.size() && i < paths.size() && i < buffers.size(); ++i) {
        model.sources.push_back(describeCardSource(
            std::filesystem::path(paths[i]).filename().string(), buffers[i], cards[i]));
    }
    return model;
}

}  // namespace ddd::report
