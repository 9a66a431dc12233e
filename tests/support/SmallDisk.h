#pragma once

#include <sys/mount.h>

#include <filesystem>
#include <string>

namespace ddd::testing {

// A small tmpfs mounted for the test (which needs root's right to mount); unmounted at the end.
class SmallDisk {
  public:
    SmallDisk(const std::filesystem::path& at, const std::string& size) : at_(at) {
        std::filesystem::create_directories(at);
        mounted_ = ::mount("tmpfs", at.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, ("size=" + size).c_str()) == 0;
    }
    ~SmallDisk() {
        if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    bool mounted() const { return mounted_; }
    bool remount(unsigned long flags, const std::string& options) {
        return ::mount("tmpfs", at_.c_str(), "tmpfs", MS_REMOUNT | MS_NOSUID | MS_NODEV | flags, options.c_str()) == 0;
    }

  private:
    std::filesystem::path at_;
    bool mounted_ = false;
};

}  // namespace ddd::testing
