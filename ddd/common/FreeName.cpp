#include "ddd/common/FreeName.h"

namespace ddd {

std::string fileNameExtension(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return {};
    return std::string(name.substr(dot));
}

std::string numberedStem(std::string_view stem, unsigned n, std::size_t tailBytes) {
    if (n < 2) return std::string(stem);
    const std::string number = " (" + std::to_string(n) + ")";
    const std::size_t room = kLongestFileName > number.size() + tailBytes ? kLongestFileName - number.size() - tailBytes : 0;
    if (stem.size() > room) {
        std::size_t cut = room;
        while (cut > 0 && (static_cast<unsigned char>(stem[cut]) & 0xC0) == 0x80) --cut;
        stem = stem.substr(0, cut);
    }
    return std::string(stem) + number;
}

std::string numberedFileName(std::string_view name, unsigned n) {
    if (n < 2) return std::string(name);
    const std::string extension = fileNameExtension(name);
    return numberedStem(name.substr(0, name.size() - extension.size()), n, extension.size()) + extension;
}

NumberedName splitNumberedName(std::string_view name) {
    const std::string extension = fileNameExtension(name);
    const std::string_view stem = name.substr(0, name.size() - extension.size());
    if (stem.size() < 4 || stem.back() != ')') return {};
    const std::size_t open = stem.rfind(" (");
    if (open == std::string_view::npos) return {};
    const std::string_view digits = stem.substr(open + 2, stem.size() - open - 3);
    if (digits.empty() || digits.size() > 3 || digits[0] == '0') return {};
    unsigned number = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return {};
        number = number * 10 + static_cast<unsigned>(c - '0');
    }
    if (number < 2 || number > kLastFreeNumber) return {};
    return {std::string(stem.substr(0, open)) + extension, number};
}

FreeNumber firstFreeNumber(const std::function<bool(unsigned, std::error_code&)>& isFree, unsigned from) {
    for (unsigned n = from < 1 ? 1 : from; n <= kLastFreeNumber; ++n) {
        std::error_code ec;
        if (isFree(n, ec)) return {n, {}};
        if (ec) return {0, ec};
    }
    return {0, std::make_error_code(std::errc::file_exists)};
}

FreeNumber firstFreeNameIn(const std::filesystem::path& folder, const std::string& name,
                           std::filesystem::path& looked) {
    return firstFreeNumber([&](unsigned n, std::error_code& ec) {
        looked = folder / numberedFileName(name, n);
        const std::filesystem::file_type type = std::filesystem::symlink_status(looked, ec).type();
        if (type == std::filesystem::file_type::not_found) {
            ec.clear();
            return true;
        }
        return false;
    });
}

}  // namespace ddd
