/*
 * Parses ZIP archives held in memory and, on top of that, turns the sheets of an XLSX package into
 * rows of text. A sheet request goes from the tab name to its place in the workbook, then to the
 * sheet part, whose rows and cells are searched out and whose shared strings are looked up by
 * index. Parts are fetched through zipPart, which parses the whole archive again on each call. The
 * search helpers return views into the text they are given, so that text must outlive their
 * results. Two further functions switch the display clock.
 */
#include "tests/support/ZipRead.h"

#include <optional>
#include <stdexcept>

namespace ddd::testing {

namespace {

// Builds a little-endian number from its highest byte down: 50 4B 05 06 gives 0x06054B50. The
// result has 32 bits, so size is at most 4. A read across the end throws instead of giving a
// partial value.
std::uint32_t le(std::string_view bytes, std::size_t at, int size) {
    if (at + size > bytes.size()) throw std::runtime_error("zip: read past the end");
    std::uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i) {
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    }
    return value;
}

}  // namespace

std::vector<ZipEntry> readZip(std::string_view archive) {
    if (archive.size() < 22) throw std::runtime_error("zip: too short");
    // The end record is taken to be the last 22 bytes, its length without a comment, so an archive
    // with a trailing comment fails the signature check.
    const std::size_t end = archive.size() - 22;
    if (le(archive, end, 4) != 0x06054B50) throw std::runtime_error("zip: no end record");
    const std::uint32_t count = le(archive, end + 10, 2);
    std::size_t at = le(archive, end + 16, 4);
    std::vector<ZipEntry> entries;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (le(archive, at, 4) != 0x02014B50) throw std::runtime_error("zip: bad central header");
        ZipEntry entry;
        entry.flags = static_cast<std::uint16_t>(le(archive, at + 8, 2));
        entry.method = static_cast<std::uint16_t>(le(archive, at + 10, 2));
        entry.time = static_cast<std::uint16_t>(le(archive, at + 12, 2));
        entry.date = static_cast<std::uint16_t>(le(archive, at + 14, 2));
        entry.crc = le(archive, at + 16, 4);
        // This is the packed size. The data is later copied as it lies in the archive, whatever
        // the method, so it is the plain content for stored entries.
        const std::uint32_t size = le(archive, at + 20, 4);
        const std::uint32_t nameLength = le(archive, at + 28, 2);
        const std::uint32_t extra = le(archive, at + 30, 2) + le(archive, at + 32, 2);
        entry.localOffset = le(archive, at + 42, 4);
        entry.name = std::string(archive.substr(at + 46, nameLength));
        // A directory record is 46 fixed bytes, then name, extra field and comment; with an
        // 11-byte name and nothing else the next one starts 57 bytes on.
        at += 46 + nameLength + extra;
        const std::size_t local = entry.localOffset;
        // A disagreement clears the flag without an exception, but a local header that runs past
        // the end still throws from le.
        entry.localMatches =
            le(archive, local, 4) == 0x04034B50 && le(archive, local + 6, 2) == entry.flags &&
            le(archive, local + 8, 2) == entry.method && le(archive, local + 14, 4) == entry.crc &&
            le(archive, local + 22, 4) == size &&
            archive.substr(local + 30, le(archive, local + 26, 2)) == entry.name;
        // The local header's own lengths count here, because its extra field may differ in length
        // from the one in the directory.
        const std::size_t data =
            local + 30 + le(archive, local + 26, 2) + le(archive, local + 28, 2);
        if (data + size > archive.size()) throw std::runtime_error("zip: entry past the end");
        entry.data = std::string(archive.substr(data, size));
        entries.push_back(std::move(entry));
    }
    return entries;
}

// Where names repeat, the first entry in directory order wins.
std::string zipPart(std::string_view archive, std::string_view name) {
    for (auto& entry : readZip(archive)) {
        if (entry.name == name) return entry.data;
    }
    throw std::runtime_error("zip: no entry " + std::string(name));
}

}  // namespace ddd::testing

#include "ddd/tz/Clock.h"

namespace ddd::testing {

// The workbook's parts are read by plain searches, not regular expressions: std::regex's lazy
// matches over whole sheets were a tenth of the time of the suites that read workbooks under the
// sanitizers. Each search finds what the expression in its comment finds.
namespace {

constexpr std::size_t kNotFound = std::string_view::npos;

// `open([\s\S]*?)close`: the text between each `open` and the first `close` after it.
std::vector<std::string_view> between(std::string_view xml, std::string_view open, std::string_view close) {
    std::vector<std::string_view> found;
    for (std::size_t at = xml.find(open); at != kNotFound;) {
        const std::size_t from = at + open.size(), to = xml.find(close, from);
        // Without a close after this open, no later open can have one either.
        if (to == kNotFound) break;
        found.push_back(xml.substr(from, to - from));
        at = xml.find(open, to + close.size());
    }
    return found;
}

struct Element {
    std::string_view attributes, inner;
};

// `start([^>]*?)(/>|>([\s\S]*?)end)`: what follows `start` in each tag that begins with it, and
// its content (empty for a tag closed in itself).
std::vector<Element> elements(std::string_view xml, std::string_view start, std::string_view end) {
    std::vector<Element> found;
    for (std::size_t at = xml.find(start); at != kNotFound;) {
        const std::size_t from = at + start.size(), tagEnd = xml.find('>', from);
        if (tagEnd == kNotFound) break;
        if (tagEnd > from && xml[tagEnd - 1] == '/') {
            found.push_back({xml.substr(from, tagEnd - 1 - from), {}});
            at = xml.find(start, tagEnd + 1);
            continue;
        }
        const std::size_t stop = xml.find(end, tagEnd + 1);
        if (stop == kNotFound) {
            // An unclosed element is passed over rather than ending the search, because a later
            // tag closed in itself can still match.
            at = xml.find(start, at + 1);
            continue;
        }
        found.push_back({xml.substr(from, tagEnd - from), xml.substr(tagEnd + 1, stop - tagEnd - 1)});
        at = xml.find(start, stop + end.size());
    }
    return found;
}

// `<name[^>]*>([^<]*)</name>` (without attributes `<name>([^<]*)</name>`): the text of each such
// element that holds no markup.
std::vector<std::string_view> plainTexts(std::string_view xml, std::string_view name, bool attributes) {
    const std::string open = "<" + std::string(name), close = "</" + std::string(name) + ">";
    std::vector<std::string_view> found;
    for (std::size_t at = xml.find(open); at != kNotFound; at = xml.find(open, at + 1)) {
        const std::size_t tagEnd = attributes ? xml.find('>', at + open.size()) : at + open.size();
        if (tagEnd == kNotFound) break;
        // Without attributes the bracket must follow the name at once, so a search for v passes
        // over longer names that begin with v.
        if (tagEnd >= xml.size() || xml[tagEnd] != '>') continue;
        const std::size_t textEnd = xml.find('<', tagEnd + 1);
        if (textEnd == kNotFound) break;
        if (xml.compare(textEnd, close.size(), close) != 0) continue;
        found.push_back(xml.substr(tagEnd + 1, textEnd - tagEnd - 1));
        // Leaves at on the last character of the closing tag, since the loop adds 1 before it
        // searches again.
        at = textEnd + close.size() - 1;
    }
    return found;
}

std::string xmlText(std::string_view escaped) {
    std::string text(escaped);
    static const std::pair<const char*, const char*> entities[] = {
        {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}};
    // The ampersand entity comes last in the table, so that an escaped "&amp;lt;" ends as "&lt;"
    // and is not resolved twice. Numeric character references stay as written.
    for (const auto& [entity, plain] : entities) {
        for (std::size_t at = text.find(entity); at != std::string::npos; at = text.find(entity, at + 1))
            text.replace(at, std::string_view(entity).size(), plain);
    }
    return text;
}

// The position in the result is the index that cells refer to, so an item without text still takes
// a place. Runs of one item are joined: "ab" and "c" give "abc".
std::vector<std::string> sharedStrings(std::string_view xlsx) {
    std::vector<std::string> strings;
    const std::string xml = zipPart(xlsx, "xl/sharedStrings.xml");
    for (const std::string_view item : between(xml, "<si>", "</si>")) {
        std::string text;
        for (const std::string_view run : plainTexts(item, "t", true)) text += run;
        strings.push_back(xmlText(text));
    }
    return strings;
}

// The column of a cell whose attributes begin with its reference and its closing quote
// (`([A-Z]+)\d+"`), from 0; nothing for another shape.
std::optional<std::size_t> cellColumn(std::string_view attributes, std::size_t& referenceEnd) {
    std::size_t at = 0, index = 0;
    // Letters count in base 26 with A as 1: AB is 1 * 26 + 2 = 28, which is returned as column 27.
    while (at < attributes.size() && attributes[at] >= 'A' && attributes[at] <= 'Z')
        index = index * 26 + static_cast<std::size_t>(attributes[at++] - 'A' + 1);
    const std::size_t digits = at;
    while (at < attributes.size() && attributes[at] >= '0' && attributes[at] <= '9') ++at;
    if (digits == 0 || at == digits || at == attributes.size() || attributes[at] != '"') return std::nullopt;
    referenceEnd = at + 1;
    return index - 1;
}

}  // namespace

std::vector<std::string> xlsxSheetNames(std::string_view xlsx) {
    const std::string workbook = zipPart(xlsx, "xl/workbook.xml");
    std::vector<std::string> names;
    for (const std::string_view name : between(workbook, "<sheet name=\"", "\"")) names.emplace_back(name);
    return names;
}

std::vector<std::vector<std::string>> xlsxSheetRows(std::string_view xlsx, std::string_view sheetName) {
    const std::vector<std::string> names = xlsxSheetNames(xlsx);
    std::size_t index = 0;
    while (index < names.size() && names[index] != sheetName) ++index;
    if (index == names.size()) throw std::runtime_error("xlsx: no sheet " + std::string(sheetName));
    // The part is found by the tab's position, not through the workbook's relationships: the
    // second tab is read from sheet2.xml.
    const std::string xml = zipPart(xlsx, "xl/worksheets/sheet" + std::to_string(index + 1) + ".xml");
    const std::vector<std::string> strings = sharedStrings(xlsx);
    std::vector<std::vector<std::string>> rows;
    for (const Element& row : elements(xml, "<row", "</row>")) {
        std::vector<std::string> cells;
        // The start text includes the opening quote, so the attributes begin with the reference
        // itself, as cellColumn expects.
        for (const Element& cell : elements(row.inner, "<c r=\"", "</c>")) {
            std::size_t referenceEnd = 0;
            const std::optional<std::size_t> column = cellColumn(cell.attributes, referenceEnd);
            if (!column) continue;
            const std::string_view attributes = cell.attributes.substr(referenceEnd);
            std::string text;
            if (attributes.find("t=\"inlineStr\"") != kNotFound) {
                if (const auto runs = plainTexts(cell.inner, "t", true); !runs.empty()) text = xmlText(runs.front());
            } else if (const auto values = plainTexts(cell.inner, "v", false); !values.empty()) {
                text = std::string(values.front());
                // The closing quote in the search keeps the type str from passing as s. An index
                // past the table throws.
                if (attributes.find("t=\"s\"") != kNotFound) text = strings.at(std::stoul(text));
                else text = xmlText(text);
            }
            // Cells in A and C alone give three texts, the middle one empty. Nothing is added
            // after the last cell, so rows can differ in length.
            if (cells.size() <= *column) cells.resize(*column + 1);
            cells[*column] = text;
        }
        rows.push_back(std::move(cells));
    }
    return rows;
}

void useFixedClock(int hours) {
    tz::ClockSetting setting;
    setting.zone = {hours, false};
    setting.utc = hours == 0;
    setting.source = hours == 0 ? 0 : 2;
    tz::applyClock(setting);
}

// Applies a default setting, not the clock that was in place before useFixedClock.
void restoreDisplayClock() { tz::applyClock(tz::ClockSetting{}); }

}  // namespace ddd::testing
