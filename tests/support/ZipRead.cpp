#include "tests/support/ZipRead.h"

#include <stdexcept>

namespace ddd::testing {

namespace {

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
        const std::uint32_t size = le(archive, at + 20, 4);
        const std::uint32_t nameLength = le(archive, at + 28, 2);
        const std::uint32_t extra = le(archive, at + 30, 2) + le(archive, at + 32, 2);
        entry.localOffset = le(archive, at + 42, 4);
        entry.name = std::string(archive.substr(at + 46, nameLength));
        at += 46 + nameLength + extra;
        const std::size_t local = entry.localOffset;
        entry.localMatches =
            le(archive, local, 4) == 0x04034B50 && le(archive, local + 6, 2) == entry.flags &&
            le(archive, local + 8, 2) == entry.method && le(archive, local + 14, 4) == entry.crc &&
            le(archive, local + 22, 4) == size &&
            archive.substr(local + 30, le(archive, local + 26, 2)) == entry.name;
        const std::size_t data =
            local + 30 + le(archive, local + 26, 2) + le(archive, local + 28, 2);
        if (data + size > archive.size()) throw std::runtime_error("zip: entry past the end");
        entry.data = std::string(archive.substr(data, size));
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::string zipPart(std::string_view archive, std::string_view name) {
    for (auto& entry : readZip(archive)) {
        if (entry.name == name) return entry.data;
    }
    throw std::runtime_error("zip: no entry " + std::string(name));
}

}  // namespace ddd::testing

#include "ddd/tz/Clock.h"
#include "tests/support/Patterns.h"

namespace ddd::testing {

std::vector<std::string> xlsxSheetNames(std::string_view xlsx) {
    const std::string workbook = zipPart(xlsx, "xl/workbook.xml");
    std::vector<std::string> names;
    for (const Groups& sheet : findAll(workbook, "<sheet name=\"([^\"]*)\""))
        names.push_back(sheet[1]);
    return names;
}

namespace {

std::string xmlText(std::string text) {
    static const std::pair<const char*, const char*> entities[] = {
        {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}};
    for (const auto& [entity, plain] : entities) {
        for (std::size_t at = text.find(entity); at != std::string::npos; at = text.find(entity, at + 1))
            text.replace(at, std::string_view(entity).size(), plain);
    }
    return text;
}

std::vector<std::string> sharedStrings(std::string_view xlsx) {
    std::vector<std::string> strings;
    const std::string xml = zipPart(xlsx, "xl/sharedStrings.xml");
    const Pattern run("<t[^>]*>([^<]*)</t>");
    for (const Groups& item : findAll(xml, "<si>([\\s\\S]*?)</si>")) {
        std::string text;
        for (const Groups& t : findAll(item[1], run)) text += t[1];
        strings.push_back(xmlText(text));
    }
    return strings;
}

std::size_t columnIndex(const std::string& ref) {
    std::size_t index = 0;
    for (const char c : ref) {
        if (c < 'A' || c > 'Z') break;
        index = index * 26 + static_cast<std::size_t>(c - 'A' + 1);
    }
    return index - 1;
}

}  // namespace

std::vector<std::vector<std::string>> xlsxSheetRows(std::string_view xlsx, std::string_view sheetName) {
    const std::vector<std::string> names = xlsxSheetNames(xlsx);
    std::size_t index = 0;
    while (index < names.size() && names[index] != sheetName) ++index;
    if (index == names.size()) throw std::runtime_error("xlsx: no sheet " + std::string(sheetName));
    const std::string xml = zipPart(xlsx, "xl/worksheets/sheet" + std::to_string(index + 1) + ".xml");
    const std::vector<std::string> strings = sharedStrings(xlsx);
    const Pattern cell("<c r=\"([A-Z]+)\\d+\"([^>]*?)(/>|>([\\s\\S]*?)</c>)");
    const Pattern value("<v>([^<]*)</v>");
    const Pattern inlineText("<t[^>]*>([^<]*)</t>");
    std::vector<std::vector<std::string>> rows;
    for (const Groups& row : findAll(xml, "<row[^>]*?(/>|>([\\s\\S]*?)</row>)")) {
        std::vector<std::string> cells;
        for (const Groups& c : findAll(row[2], cell)) {
            const std::size_t column = columnIndex(c[1]);
            const std::string& attributes = c[2];
            const std::string& inner = c[4];
            std::string text;
            if (attributes.find("t=\"inlineStr\"") != std::string::npos) {
                if (const auto m = findFirst(inner, inlineText)) text = xmlText((*m)[1]);
            } else if (const auto m = findFirst(inner, value)) {
                text = (*m)[1];
                if (attributes.find("t=\"s\"") != std::string::npos) text = strings.at(std::stoul(text));
                else text = xmlText(text);
            }
            if (cells.size() <= column) cells.resize(column + 1);
            cells[column] = text;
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

void restoreDisplayClock() { tz::applyClock(tz::ClockSetting{}); }

}  // namespace ddd::testing
