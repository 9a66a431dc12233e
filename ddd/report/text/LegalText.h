#pragma once

#include <string>
#include <string_view>

// Legal citations in the report language: the short name of an act, an article in the citation
// grammar of the language, and both joined. Every template is a German source text that is
// looked up first and filled afterwards, so a language may reorder or reword it.
namespace ddd::report {

// The full citation of a legal reference (the instrument and article texts of a finding): the
// article alone under Regulation 561/2006, else the act's short name and the article.
std::string formatLegalReference(std::string_view instrument, std::string_view article);

// An article text ("Art. 12(3)", "Art. 12 Abs. 3/4", ...) in the citation grammar of the report
// language; a text outside the grammar is looked up as a whole.
std::string formatArticle(std::string_view article);

// The article text with every " subpara " replaced by " UAbs. ".
std::string formatSubparagraph(std::string_view article);

// The German short name of an instrument ("RL 2002/15/EG", "VO (EG) 561/2006"), or the text
// unchanged; not looked up.
std::string shortActName(std::string_view instrument);

// The looked-up "{act} {article}" filled with both texts as they are (the driver letters).
std::string formatActCitation(std::string_view act, std::string_view article);

}  // namespace ddd::report
