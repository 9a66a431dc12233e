/*
 * Prices the findings with estimateFines and writes the result as one object: caveat and totals
 * first, then the rows. Estimate rows and findings are matched by index, so row i must describe
 * finding i.
 */
#include "ddd/report/json/FinesJson.h"

#include <algorithm>

#include "ddd/report/model/FineCatalog.h"
#include "ddd/common/JsonString.h"
#include "ddd/report/text/TimeText.h"

namespace ddd::report {

void writeFinesJson(JsonWriter& w, const std::vector<Violation>& violations, std::int32_t ruleSet,
                    const ModelJsonOptions& options) {
    if (!options.showFines || ruleSet != 0) return;
    const FineCatalogue& catalogue =
        options.catalogue.rules.empty() ? fineCatalogue() : options.catalogue;
    // The whole list is priced at once, before anything is written, because the totals precede the
    // rows.
    const FineEstimate estimate = estimateFines(violations, catalogue);
    w.key("bussgeld");
    w.beginObject();
    w.text("caveat",
         options.caveat.empty() ? std::string_view(fineDisclaimer())
                                : std::string_view(options.caveat));
    w.field("driverTotal", estimate.driverTotal);
    w.field("undertakingTotal", estimate.undertakingTotal);
    w.field("unpriced", estimate.unpriced);
    w.key("rows");
    w.beginArray();
    // The smaller size bounds the loop, so neither list is read past its end if their lengths
    // differ.
    const std::size_t count = std::min(estimate.rows.size(), violations.size());
    for (std::size_t i = 0; i < count; ++i) {
        const FineRow& row = estimate.rows[i];
        const Violation& v = violations[i];
        w.beforeValue();
        w.beginObject();
        // A finding without an article is labelled with its instrument.
        w.text("article", v.article.empty() ? v.instrument : v.article);
        w.text("severity", severityCode(row.severity));
        w.text("severitySource", severitySourceCode(row.severitySource));
        w.text("when", formatDateTimeDot(v.when));
        // Only in view mode; a time below 0 is written as 0.
        if (options.view) w.field("whenUtc", std::max<std::int64_t>(0, v.when));
        // The member stays present with an empty text when the period has no start above 0.
        w.text("periodBeg", v.periodBeg > 0 ? formatDateTimeDot(v.periodBeg) : "");
        w.flag("priced", row.priced);
        w.field("driver", row.driver);
        w.field("undertaking", row.undertaking);
        w.endObject();
    }
    w.endArray();
    w.endObject();
}

}  // namespace ddd::report
