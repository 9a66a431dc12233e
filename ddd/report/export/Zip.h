#pragma once

// A ZIP archive of stored (uncompressed) entries, built in memory: what an XLSX package needs.
// There is no ZIP64: an archive that would need it is refused.

#include <cstdint>
#include <string>
#include <string_view>

namespace ddd::report {

// The CRC-32 of ZIP and IEEE 802.3 (reflected, initial all ones, final complement); continue a
// running value by passing it as crc.
std::uint32_t crc32(std::string_view bytes, std::uint32_t crc = 0) noexcept;

class ZipWriter {
  public:
    // Appends a stored entry (UTF-8 name, date 1980-01-01 00:00). Throws std::length_error when
    // the archive would pass 4 GiB - 1 or 65535 entries.
    void add(std::string_view name, std::string_view bytes);
    // The archive: the entries, the central directory and its end record.
    std::string finish() &&;

  private:
    std::string local_;
    std::string central_;
    std::uint32_t entries_ = 0;
};

}  // namespace ddd::report
