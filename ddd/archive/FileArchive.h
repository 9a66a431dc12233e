#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "ddd/archive/Section.h"

// The store behind every archive-backed scan: one folder of section files ("<name>.bin"), the
// loaded sections, and the rules for when a loaded copy may be used, read again, written or
// dropped. The dashboard and the finder process each hold one over the same folder: files are
// replaced whole, a section whose file changed is read again while clean, and the "generation"
// token written by every clear makes a process drop changes made before the clear. Saves and
// clears take a cross-process lock ("<folder>.lock" beside the folder), so a clear can never
// slip between a save's token check and its write.
//
// Lock order: the archive mutex, then the cross-process lock, then a section mutex.
namespace ddd::archive {

class FileArchive {
  public:
    explicit FileArchive(std::filesystem::path folder);
    FileArchive(const FileArchive&) = delete;
    FileArchive& operator=(const FileArchive&) = delete;

    void registerPoolUse(const std::string& name, const Section::PoolUse& poolUse);
    // The pool-use functions of "sort", "finder" and "fleetcard".
    void registerStandardPoolUses();

    // The section to use now; never null. A clean section whose file or generation changed is
    // read again; a dirty one is kept; another schema replaces the loaded section.
    std::shared_ptr<Section> open(const std::string& name, std::uint32_t schema);
    // Writes the section when it has changes; false when the write failed (the section stays
    // dirty, lastSaveError says why). After a clear by either process it drops the changes,
    // writes nothing and answers true.
    bool save(Section& section);
    void evict(const std::string& name);
    // Empties every loaded section, removes everything in the folder and writes a new
    // generation; false when some entry could not be removed or the token not written.
    bool clear();
    std::uint64_t bytesOnDisk() const;
    std::filesystem::path sectionPath(const std::string& name) const;
    std::string readGeneration() const;
    const std::filesystem::path& folder() const { return folder_; }

  private:
    std::filesystem::path lockPath() const;

    std::filesystem::path folder_;
    std::mutex mutex_;
    std::unordered_map<std::string, std::shared_ptr<Section>> sections_;
    std::unordered_map<std::string, Section::PoolUse> poolUses_;
};

// A new generation token: the clock in nanoseconds since 1970, "-", a random 32-bit number.
std::string newGenerationToken();

}  // namespace ddd::archive
