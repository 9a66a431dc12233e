#pragma once

#include <string_view>

namespace ddd::app {

// The start page template of both windows, its modules inline, with the placeholders
// "__LANG__", "__THEME__", "__I18N__", "__CHOSEN__" and "__ASKSTATS__".
std::string_view startPageTemplate();

// The start page's text table: {"order":[29 codes],"langs":{code:{"name","s":{key:text}}}}.
std::string_view startTextTable();

}  // namespace ddd::app
