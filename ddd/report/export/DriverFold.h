#pragma once

// A driver's downloads folded into the first half of his analysis a lot at a time, each lot let
// go before the next is read, so that what the export of one driver holds grows with the period
// his downloads cover, not with their count.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "ddd/report/model/BuildOptions.h"
#include "ddd/report/model/ReportBuild.h"
#include "ddd/report/model/SourceFacts.h"
#include "ddd/report/render/Provenance.h"

namespace ddd::report {

// Downloads read, parsed, checked and folded together.
inline constexpr std::size_t kDownloadsPerFoldedLot = 128;

// What the fold gives: the same first half of the model, sources, record of them (without the
// driver's name, card and nation) and count of files analysed as the whole group read at once
// (parseDriverFilesOnce, mergeForModel, describeGroupSources, buildProvenance), for every order
// of the files and lot size: downloads of one latest day are ranked as the merge orders them,
// by their content, a download of an earlier lot read again to compare it. `whole` when the
// group needs all its downloads at once to tell that: a download is damaged or fails its check,
// the rule set is unknown or a size limit set, or a download of one latest day cannot be ranked
// among the earlier ones (one of them changed meanwhile, or dozens of contents share that day);
// nothing else is set then.
struct FoldedDriver {
    bool whole = false;
    bool anyCard = false;  // some file gave a card download
    MergedCards merged;
    std::vector<SourceFile> sources;
    Provenance provenance;
    std::uint32_t filesMerged = 0;
};

// Whether foldDriverFiles would find that the group needs all its downloads at once for a
// damaged download, one that fails its check, an unknown rule set or a size limit, read a lot at
// a time without folding: for a driver the plan leaves out unless his analysis fails.
bool needsWholeRead(const std::vector<std::filesystem::path>& files, const BuildOptions& options,
                    std::size_t lotSize = kDownloadsPerFoldedLot);

FoldedDriver foldDriverFiles(const std::vector<std::filesystem::path>& files, const BuildOptions& options,
                             std::size_t lotSize = kDownloadsPerFoldedLot);

}  // namespace ddd::report
