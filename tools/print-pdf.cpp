// Prints report HTML files to A4 PDF with the program's own printer (the synchronous print job):
// print-pdf IN.html OUT.pdf [IN.html OUT.pdf ...]. Used by tools/render-report.sh; not part of
// the program.

#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "ddd/app/print/PdfRender.h"

int main(int argc, char** argv) {
    if (argc < 3 || argc % 2 == 0) {
        std::cerr << "usage: print-pdf IN.html OUT.pdf [IN.html OUT.pdf ...]\n";
        return 2;
    }
    int status = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::ifstream in(argv[i], std::ios::binary);
        const std::string html((std::istreambuf_iterator<char>(in)), {});
        std::string error;
        if (!ddd::report::renderReportPdf(html, argv[i + 1], &error, 60)) {
            std::cerr << argv[i] << ": " << error << '\n';
            status = 1;
        }
    }
    return status;
}
