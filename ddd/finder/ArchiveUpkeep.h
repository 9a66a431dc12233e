#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

#include "ddd/archive/FileArchive.h"
#include "ddd/archive/FileFacts.h"
#include "ddd/archive/SortFacts.h"

// The archive upkeep of a finder scan that asks for it: a download the scan reads anyway also
// gets its "corpus" label and its "sort" facts when those are missing or stale, so the
// dashboard's scans, the directory and the file sort need not read it again.
namespace ddd::finder {

// What the reading of one download gives: its finder facts and what the other sections are owed.
struct ReadFacts {
    archive::FileFacts facts;
    std::optional<archive::FileLabel> label;  // owed to "corpus"
    std::optional<archive::SortFacts> sort;   // owed to "sort"
};

// What a file read owes to "corpus" and "sort", kept until its batch is stored.
struct OwedFacts {
    const std::string* key = nullptr;
    archive::FileStat stat;
    std::optional<archive::FileLabel> label;
    std::optional<archive::SortFacts> sort;
};

class ArchiveUpkeep {
  public:
    // Opens "corpus" and "sort" when the upkeep is on.
    ArchiveUpkeep(archive::FileArchive& archive, bool on);

    // The facts of a file just read, with its label and sort facts where they are owed. Safe on
    // several threads at once (the sections lock themselves).
    ReadFacts factsOfRead(const std::string& key, const archive::FileStat& stat,
                          std::span<const std::uint8_t> bytes) const;
    // Room for this many more entries in "corpus" and "sort".
    void reserve(std::size_t more);
    // Stores what factsOfRead owed to "corpus" and "sort" for a batch of files, under one hold
    // of each section's lock. Safe on several threads at once.
    void store(const std::vector<OwedFacts>& batch);
    // Whether "corpus" or "sort" held entries when the upkeep opened them.
    bool heldEntries() const { return corpusHeld_ || sortHeld_; }
    // Drops the labels and sort facts of files gone from completely listed folders, in the
    // sections that held entries when opened (what a scan stores there, it saw).
    void prune(const std::unordered_set<std::string>& listedFolders, const std::unordered_set<std::string>& seen);
    // Writes the sections that changed; false when a write failed.
    bool save();

  private:
    archive::FileArchive& archive_;
    std::shared_ptr<archive::Section> corpus_;  // null when the upkeep is off
    std::shared_ptr<archive::Section> sort_;
    bool corpusHeld_ = false;
    bool sortHeld_ = false;
};

// Writes what scans stored and left unsaved in the sections a finder scan fills: "finder", and
// "corpus" and "sort" of the upkeep. False when a write failed (the section stays dirty).
bool saveScanSections(archive::FileArchive& archive);

}  // namespace ddd::finder
