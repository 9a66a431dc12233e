#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ddd/report/export/SheetModel.h"

namespace ddd::report {

// The XLSX file of the sheets (each with its final name) and their style registry: a package of
// stored ZIP entries. A creation time of 0 or less writes no dates into the document
// properties. Throws when a number cell holds no decimal number or the package would need ZIP64.
std::string writeXlsxPackage(const std::vector<Sheet>& sheets, const CellStyles& styles,
                             std::string_view title, std::int64_t createdUtc);

}  // namespace ddd::report
