/*
 * Walks an HTML text once from front to back and returns the first breach of a strict form as a
 * message. The main loop hands each stretch to a text step or a tag step, which moves the shared
 * position past what it accepted. A stack of open element names carries the nesting from opening
 * tags to closing tags and decides where an element may stand. The first problem recorded is kept
 * and ends the loop.
 */
#include "tests/support/HtmlCheck.h"

#include <algorithm>
#include <array>
#include <set>
#include <vector>

#include "ddd/common/Text.h"

namespace ddd::testing {

namespace {

// These are never pushed on open_, so they need no closing tag and may be written with or without
// "/>".
constexpr std::array kVoid{"meta", "br", "hr", "img", "input", "link", "col", "wbr"};
// While one of these is open at any depth, no kBlock element may start. As th and title are listed
// too, a div in a header cell is refused.
constexpr std::array kInline{"span", "s", "b", "i", "strong", "em", "a", "th", "title"};
constexpr std::array kBlock{"div", "table", "p", "ul", "ol", "h1", "h2", "h3"};
constexpr std::array kEntities{"&amp;", "&lt;", "&gt;", "&quot;", "&nbsp;", "&#39;"};

template <std::size_t N>
bool among(const std::array<const char*, N>& list, std::string_view name) {
    // Comparing with a string_view compares the characters, not the pointers.
    return std::find(list.begin(), list.end(), name) != list.end();
}

// Lower-case names, except that SVG attributes (viewBox) carry capitals.
bool isNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

class Checker {
  public:
    explicit Checker(std::string_view html) : html_(html) {}

    std::string run() {
        // The text counts as valid when validUtf8 gives it back unchanged. This comes first, so
        // the byte scan below runs only on valid UTF-8.
        if (validUtf8(html_) != html_) return "not valid UTF-8";
        constexpr std::string_view doctype = "<!doctype html>";
        if (html_.substr(0, doctype.size()) != doctype) return at(0, "no doctype first");
        pos_ = doctype.size();
        // Each turn either moves pos_ forward or records a problem, so the loop ends.
        while (problem_.empty() && pos_ < html_.size()) {
            if (html_[pos_] == '<') {
                tag();
            } else {
                text();
            }
        }
        if (problem_.empty() && !open_.empty()) problem_ = "unclosed <" + open_.back() + ">";
        if (problem_.empty() && !sawHtml_) problem_ = "no html element";
        return problem_;
    }

  private:
    std::string at(std::size_t pos, std::string_view what) {
        return std::string(what) + " at byte " + std::to_string(pos);
    }
    // The offset comes from pos_, so a caller that wants to point at an earlier byte sets pos_
    // before it calls this. Later problems don't replace the first.
    void fail(std::string_view what) {
        if (problem_.empty()) problem_ = at(pos_, what);
    }

    bool inside(std::string_view name) const {
        return std::find(open_.begin(), open_.end(), name) != open_.end();
    }

    void text() {
        // With no further '<' find gives npos, and the minimum turns that into the end of the
        // text.
        const std::size_t end = std::min(html_.find('<', pos_), html_.size());
        for (std::size_t i = pos_; i < end; ++i) {
            if (html_[i] == '>') {
                pos_ = i;
                return fail("raw '>' in text");
            }
            if (html_[i] == '&') {
                if (!entityAt(i)) {
                    pos_ = i;
                    return fail("raw '&' or unknown entity in text");
                }
            } else if (open_.empty() && html_[i] != '\n' && html_[i] != ' ') {
                pos_ = i;
                return fail("text outside the html element");
            }
        }
        pos_ = end;
    }

    bool entityAt(std::size_t i) const {
        return std::any_of(kEntities.begin(), kEntities.end(), [&](const char* entity) {
            // Near the end of the text substr gives a shorter piece, which equals no entity, so
            // "&am" at the very end is refused.
            return html_.substr(i, std::string_view(entity).size()) == entity;
        });
    }

    // Reads a tag or attribute name at pos_ and moves past it. The first character has to be a
    // lower-case letter; otherwise the result is empty and pos_ stays, which callers report as a
    // problem. So <DIV> is refused, while viewBox passes.
    std::string name() {
        const std::size_t start = pos_;
        if (pos_ >= html_.size() || html_[pos_] < 'a' || html_[pos_] > 'z') return {};
        while (pos_ < html_.size() && isNameChar(html_[pos_])) ++pos_;
        return std::string(html_.substr(start, pos_ - start));
    }

    void tag() {
        if (html_.substr(pos_, 4) == "<!--") {
            // The search starts behind the opening "<!--", so its own dashes can't serve as the
            // end of the comment.
            const std::size_t end = html_.find("-->", pos_ + 4);
            if (end == std::string_view::npos) return fail("unclosed comment");
            pos_ = end + 3;
            return;
        }
        ++pos_;
        if (pos_ < html_.size() && html_[pos_] == '/') {
            ++pos_;
            return closeTag();
        }
        // Remembers the '<', because pos_ is already behind the tag when placement() has something
        // to report.
        const std::size_t start = pos_ - 1;
        const std::string element = name();
        if (element.empty()) return fail("'<' that starts no tag");
        if (!attributes()) return;
        bool selfClosed = false;
        if (html_.substr(pos_, 2) == "/>") {
            selfClosed = true;
            pos_ += 2;
        } else if (pos_ < html_.size() && html_[pos_] == '>') {
            ++pos_;
        } else {
            return fail("tag not ended by '>'");
        }
        // Runs before the element is pushed, so open_.back() is still its parent.
        if (!placement(element, start)) return;
        // Inside an open svg any element but svg may close itself, as <path/> does; elsewhere only
        // void elements may.
        const bool foreign = inside("svg") && element != "svg";
        if (selfClosed && !foreign && !among(kVoid, element)) {
            return fail("self-closed <" + element + ">");
        }
        // An element that is already complete must not reach open_, or the next closing tag would
        // be compared with it.
        if (selfClosed || among(kVoid, element)) return;
        // Style and script are consumed up to and including their closing tag here, so they never
        // appear in open_ and their content isn't read as tags.
        if (element == "style" || element == "script") return rawText(element);
        open_.push_back(element);
    }

    // Decides by the open elements whether this one may start here. Most rules look only at the
    // direct parent; the block rule looks at every open ancestor. On a breach it moves pos_ back
    // to the '<' so that the message points there.
    bool placement(const std::string& element, std::size_t start) {
        const std::string parent = open_.empty() ? "" : open_.back();
        auto wrong = [&](std::string_view what) {
            pos_ = start;
            fail(what);
            return false;
        };
        if (element == "html") {
            // sawHtml_ stays set after </html>, so a second document behind the first is refused
            // although open_ is empty again.
            if (sawHtml_ || !open_.empty()) return wrong("second or nested <html>");
            sawHtml_ = true;
            return true;
        }
        if (open_.empty()) return wrong("element outside <html>");
        if (parent == "title") return wrong("element inside <title>");
        if ((element == "head" || element == "body") && parent != "html") {
            return wrong("<" + element + "> not in <html>");
        }
        if ((element == "meta" || element == "title" || element == "style") && parent != "head") {
            return wrong("<" + element + "> not in <head>");
        }
        if ((element == "thead" || element == "tbody") && parent != "table") {
            return wrong("<" + element + "> not in <table>");
        }
        // For <table><tr> this rule answers before the one about direct children of a table, so
        // the message names the missing thead or tbody.
        if (element == "tr" && parent != "thead" && parent != "tbody") {
            return wrong("<tr> not in <thead> or <tbody>");
        }
        if ((element == "td" || element == "th") && parent != "tr") {
            return wrong("<" + element + "> not in <tr>");
        }
        if (parent == "table" && element != "thead" && element != "tbody") {
            return wrong("<" + element + "> directly in <table>");
        }
        if (parent == "tr" && element != "td" && element != "th") {
            return wrong("<" + element + "> directly in <tr>");
        }
        // In <a><em><p> the parent em is inline, but <a><svg><p> is refused as well, because the a
        // is still open.
        if (among(kBlock, element) &&
            std::any_of(open_.begin(), open_.end(),
                        [](const std::string& e) { return among(kInline, e); })) {
            return wrong("block <" + element + "> inside an inline element");
        }
        return true;
    }

    bool attributes() {
        std::set<std::string> seen;
        // Exactly one blank stands before each attribute. After it a name must follow, so two
        // blanks in a row, or the blank in "<br />", end as a bad attribute name.
        while (pos_ < html_.size() && html_[pos_] == ' ') {
            ++pos_;
            const std::string attribute = name();
            if (attribute.empty()) {
                fail("bad attribute name");
                return false;
            }
            if (!seen.insert(attribute).second) {
                fail("repeated attribute " + attribute);
                return false;
            }
            // An attribute without a value, such as a lone "hidden", is accepted.
            if (pos_ >= html_.size() || html_[pos_] != '=') continue;
            if (html_.substr(pos_, 2) != "=\"") {
                fail("attribute value not in double quotes");
                return false;
            }
            pos_ += 2;
            const std::size_t end = html_.find('"', pos_);
            if (end == std::string_view::npos) {
                fail("unclosed attribute value");
                return false;
            }
            for (std::size_t i = pos_; i < end; ++i) {
                if (html_[i] == '<' || html_[i] == '>' || (html_[i] == '&' && !entityAt(i))) {
                    pos_ = i;
                    fail("unescaped character in attribute value");
                    return false;
                }
            }
            pos_ = end + 1;
        }
        return true;
    }

    void closeTag() {
        const std::string element = name();
        // The '>' has to follow the name directly, so "</p >" is refused.
        if (element.empty() || pos_ >= html_.size() || html_[pos_] != '>') {
            return fail("bad closing tag");
        }
        ++pos_;
        // pos_ is already behind the tag here: a wrong </b> that starts at byte 20 is reported at
        // byte 24.
        if (open_.empty() || open_.back() != element) {
            return fail("</" + element + "> does not close the open element");
        }
        open_.pop_back();
    }

    void rawText(const std::string& element) {
        const std::string closing = "</" + element + ">";
        const std::size_t end = html_.find(closing, pos_);
        if (end == std::string_view::npos) return fail("unclosed <" + element + ">");
        const std::string_view content = html_.substr(pos_, end - pos_);
        // The search above finds only the exact closing text, so "</b>" or "</script >" within a
        // script ends up in content and is refused here.
        if (content.find("</") != std::string_view::npos) {
            return fail("'</' inside <" + element + ">");
        }
        pos_ = end + closing.size();
    }

    // Only a view: the text has to outlive the checker, which htmlProblem ensures by finishing the
    // run within the call.
    std::string_view html_;
    std::size_t pos_ = 0;
    std::vector<std::string> open_;
    bool sawHtml_ = false;
    std::string problem_;
};

}  // namespace

std::string htmlProblem(std::string_view html) { return Checker(html).run(); }

}  // namespace ddd::testing
