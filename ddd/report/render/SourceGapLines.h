#pragma once

// The lines that name each download of a driver report that gave less than a whole one, and the
// searched folders' cut downloads that name no card: the printed report, the workbook and the
// sources listing carry the same lines as the driver view's completeness banner.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ddd/report/model/SourceFacts.h"

namespace ddd::report {

struct SourceGapText {
    // "The analysis may be incomplete" when a line names something the analysis reads, else
    // that a download is incomplete; empty when there are no lines.
    std::string title;
    std::vector<std::string> lines;
    // A line names something the analysis reads: a result without findings is no clean one.
    bool analysisIncomplete = false;
};

// The line that names a file set aside with its reason ("multiple", "trailing", "tampered", as
// sourceStateKey words it; any other reason reads as not usable), in the thread's report language.
std::string setAsideLine(std::string_view name, std::string_view reason);

// The line that names a download analysed with its check's verdict: analysed although its check
// fails (`failedCheck`), or not checkable beside one confirmed (`unchecked`); none otherwise. In
// the thread's report language.
std::optional<std::string> checkVerdictLine(const SourceFile& source);

// In the calling thread's report language; no lines when every file is complete.
SourceGapText sourceGaps(const std::vector<SourceFile>& sources,
                         const std::vector<std::string>& unreadableFiles);

// The records that missing-record entries name, in words a clerk reads, grouped by the card's
// generation; a generation whose identification records are both missing is named as the whole
// part of the card. Entries of no known card record are kept as they are.
std::string missingRecordWords(const std::vector<std::string>& entries);

// The text shown instead of "no violations" for a period without activity data.
std::string noActivityDataText();

// The text shown instead of "no violations" where the analysis may be incomplete.
std::string noViolationsIncompleteText();

}  // namespace ddd::report
