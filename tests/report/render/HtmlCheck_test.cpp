#include "tests/support/HtmlCheck.h"

#include <gtest/gtest.h>

namespace ddd::testing {
namespace {

std::string page(std::string_view body) {
    return "<!doctype html>\n<html lang=\"de\">\n<head>\n<meta charset=\"utf-8\">\n"
           "<title>T</title><style>\na>b{}\n</style>\n</head>\n<body>\n" +
           std::string(body) + "</body>\n</html>\n";
}

TEST(HtmlCheck, AcceptsTheFormTheDocumentsUse) {
    EXPECT_EQ(
        htmlProblem(page("<div class=\"a\">x &amp; y<span>z</span></div>"
                         "<svg viewBox=\"0 0 1 1\" aria-hidden=\"true\"><path d=\"M0 0\"/></svg>"
                         "<table><thead><tr><th>a</th></tr></thead>"
                         "<tbody><tr><td>1</td></tr></tbody></table>")),
        "");
}

TEST(HtmlCheck, RejectsWhatIsNotStrictlyWellFormed) {
    const char* bad[] = {
        "<div>",                                 // unclosed
        "<div></span>",                          // wrong closing tag
        "<div>a < b</div>",                      // raw less-than
        "<div>a > b</div>",                      // raw greater-than
        "<div>Tom & Jerry</div>",                // raw ampersand
        "<div class=a>x</div>",                  // unquoted attribute
        "<div class=\"a\" class=\"b\">x</div>",  // repeated attribute
        "<div title=\"a\"b\">x</div>",           // quote inside a value
        "<div title=\"<\">x</div>",              // less-than inside a value
        "<span><div>x</div></span>",             // block inside inline
        "<table><tr><td>x</td></tr></table>",    // row directly in table
        "<div/>",                                // self-closed non-void element
        "<div>\xC3</div>",                       // broken UTF-8
    };
    for (const char* body : bad) EXPECT_NE(htmlProblem(page(body)), "") << body;
    EXPECT_NE(htmlProblem("<html></html>"), "");  // no doctype
}

}  // namespace
}  // namespace ddd::testing
