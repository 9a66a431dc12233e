#pragma once

#include <string>

namespace ddd::report {

// The meta element that tells the PDF printer the CSS width a document is laid out at.
inline std::string pdfWidthMeta(int widthPx) {
    return "<meta name=\"quorvelin-pdf-width\" content=\"" + std::to_string(widthPx) + "\">";
}

}  // namespace ddd::report
