// Outside bytes as a card download file read by the quick identity reader, which streams the
// file from disk. Nothing may crash, hang or read out of bounds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "ddd/tacho/CardIdentity.h"

namespace {

// One scratch file per fuzzing process, removed when the process ends.
struct ScratchFile {
    std::filesystem::path path;
    ScratchFile() {
        std::random_device random;
        path = std::filesystem::temp_directory_path() /
               ("driver_identity_fuzz-" + std::to_string(random()) + ".ddd");
    }
    ~ScratchFile() {
        std::error_code ec;
        std::filesystem::remove(path, ec);
    }
};

const std::filesystem::path& scratchFile() {
    static const ScratchFile file;
    return file.path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto& path = scratchFile();
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        if (!out) std::abort();
    }
    std::int64_t latest = 0;
    const auto result = ddd::readDriverIdentity(path, &latest);
    if (const auto* error = std::get_if<ddd::ParseError>(&result)) {
        if (error->offset > size || error->message.empty()) std::abort();
    }
    (void)ddd::readDriverIdentity(path);
    return 0;
}
