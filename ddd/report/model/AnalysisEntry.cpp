#include "ddd/report/model/AnalysisEntry.h"

#include "ddd/report/model/ReportBuild.h"
#include "ddd/tacho/CardBatch.h"

namespace ddd::report {
ReportModel analyseDriverFiles(const std::vector<std::string>& paths, const BuildOptions& options,
                               std::string& error) {
    std::vector<std::vector<std::uint8_t>> buffers;
    const std::vector<DriverCardFile> cards = loadDriverCardFiles(paths, buffers, error);
    if (!error.empty()) return failedModel(error);
    if (cards.empty()) return failedModel("no readable card files");
    return buildReportModel(cardFilePointers(cards), options);
}

}  // namespace ddd::report
