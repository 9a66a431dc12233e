#pragma once

// One scratch file per fuzzing process for the readers that take a path, removed when the
// process ends. `stem` names the target, so that parallel targets never share a file.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <system_error>

class ScratchFile {
  public:
    explicit ScratchFile(const std::string& stem) {
        std::random_device random;
        path_ = std::filesystem::temp_directory_path() / (stem + "-" + std::to_string(random()) + ".ddd");
    }
    ~ScratchFile() {
        std::error_code ec;
        std::filesystem::remove(path_, ec);
    }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    // The file, holding exactly the given bytes.
    const std::filesystem::path& holding(const std::uint8_t* data, std::size_t size) const {
        std::ofstream out(path_, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        if (!out) std::abort();
        return path_;
    }

  private:
    std::filesystem::path path_;
};
