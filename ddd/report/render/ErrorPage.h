#pragma once

#include <string>

#include "ddd/report/render/DocumentOptions.h"
#include "ddd/report/model/ReportModel.h"

namespace ddd::report {

// The page that stands in for the driver-card report when the analysis failed: the report's
// frame, title block and footer around one error box with the model's error text, translated
// (`translateRefusal`).
// Written in the thread's current report language; never marked for one-page printing.
std::string renderErrorHtml(const ReportModel& model, const RenderOptions& options);

}  // namespace ddd::report
