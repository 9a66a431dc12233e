#pragma once

// The lines that name each download of a driver report that gave less than a whole one, and the
// searched folders' cut downloads that name no card: the printed report and the sources listing
// carry the same lines as the driver view's completeness banner.

#include <string>
#include <vector>

#include "ddd/report/model/SourceFacts.h"

namespace ddd::report {

// In the calling thread's report language; empty when every file is complete.
std::vector<std::string> sourceGapLines(const std::vector<SourceFile>& sources,
                                        const std::vector<std::string>& unreadableFiles);

// The heading above those lines.
std::string sourceGapTitle();

// The text shown instead of "no violations" for a period without activity data.
std::string noActivityDataText();

}  // namespace ddd::report
