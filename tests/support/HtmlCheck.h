#pragma once

// A strict well-formedness check of the HTML documents the program writes. It accepts only the
// plain form those documents use: a doctype, every non-void element closed explicitly in the
// right order, attribute values in double quotes, text with its "<", ">" and "&" escaped, only a
// few named entities, valid UTF-8, tables built from thead/tbody/tr/td, and no block inside an
// inline element.

#include <string>
#include <string_view>

namespace ddd::testing {

// Empty when the document passes; else the first problem found, with its byte offset.
std::string htmlProblem(std::string_view html);

}  // namespace ddd::testing
