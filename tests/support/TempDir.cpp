/*
 * Creates a uniquely named folder per object, fills it on request and deletes it on destruction.
 */
#include "tests/support/TempDir.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>

namespace ddd::testing {

TempDir::TempDir() {
    static std::atomic<unsigned> serial{0};
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    const auto thread = std::hash<std::thread::id>{}(std::this_thread::get_id());
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto candidate = std::filesystem::temp_directory_path() /
                         ("ddd-test-" + std::to_string(stamp) + "-" + std::to_string(thread) + "-" +
                          std::to_string(serial++));
        // Creation itself claims the name: false means it already exists, and the next attempt
        // takes a new serial. Other errors throw.
        if (std::filesystem::create_directory(candidate)) {
            path_ = std::move(candidate);
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary test folder");
}

TempDir::~TempDir() {
    // The error code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::filesystem::path TempDir::write(std::string_view name, std::string_view bytes) const {
    // The name must be relative, since an absolute one would replace path_ altogether. An existing
    // file is overwritten.
    const auto file = path_ / name;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Also catches a file that could not be opened, because writing to it fails.
    if (!out) throw std::runtime_error("cannot write test file " + file.string());
    return file;
}

}  // namespace ddd::testing
