#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ddd::report {

// Appends a German source text to an HTML letter in the letter's language, and for a bilingual
// letter (a second code in `languages`) a second time in the second language:
//   <span lang="L1">text in L1</span><br><span class="t2" lang="L2">text in L2</span>
// Texts and codes are HTML-escaped and made valid UTF-8. Codes after the second are not used; an
// empty list writes nothing. The thread's report language is unchanged afterwards.
void appendBilingualHtml(std::string& out, const std::vector<std::string>& languages,
                         std::string_view german);

}  // namespace ddd::report
