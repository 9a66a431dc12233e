/*
 * Gets a verdict for each download of a group and combines them into one. Verdicts come from an
 * installed lookup when there is one and its answer fits, otherwise from checking the bytes in
 * parallel. The remaining functions work on finished verdicts: they decide which downloads to set
 * aside, which could not be checked beside an authentic one, and which status stands for the
 * group. The lookup is the only shared state, guarded by a mutex.
 */
#include "ddd/tacho/GroupVerdicts.h"

#include <algorithm>
#include <mutex>
#include <string_view>

#include "ddd/common/Parallel.h"
#include "ddd/tacho/VerifyDownload.h"

namespace ddd::sign {

namespace {

std::mutex lookupMutex;
VerdictLookup installedLookup;

VerdictLookup currentLookup() {
    // Returning a copy lets the lookup run outside the lock, so a slow one blocks nobody and may
    // itself call setVerdictLookup without deadlock.
    const std::lock_guard lock(lookupMutex);
    return installedLookup;
}

// Higher is graver; a status the list does not know counts as unreadable.
int gravity(std::string_view status) {
    static constexpr std::string_view kOrder[] = {"authentic",    "unknown_file", "no_signatures",
                                                  "unknown_root", "expired",      "unreadable",
                                                  "tampered"};
    for (int i = 0; i < static_cast<int>(std::size(kOrder)); ++i) {
        if (kOrder[i] == status) return i;
    }
    // This is the index of "unreadable" in kOrder and has to follow when the list changes.
    return 5;
}

}  // namespace

void setVerdictLookup(VerdictLookup lookup) {
    const std::lock_guard lock(lookupMutex);
    installedLookup = std::move(lookup);
}

std::vector<FileVerification> checkDownloads(const std::vector<std::span<const std::uint8_t>>& bytes) {
    std::vector<FileVerification> out(bytes.size());
    // The vector has its full size beforehand and each task writes only its own slot, so the
    // results need no lock and keep the input order.
    parallelFor(bytes.size(), [&](std::uint64_t i) { out[i] = verifyDownload(bytes[i]); });
    return out;
}

std::vector<FileVerification> downloadVerdicts(const std::vector<std::filesystem::path>& paths,
                                               const std::vector<std::span<const std::uint8_t>>& bytes,
                                               const std::vector<ReadMark>& marks) {
    if (const VerdictLookup lookup = currentLookup(); lookup && marks.size() == bytes.size()) {
        std::vector<FileVerification> out = lookup(paths, bytes, marks);
        // An answer of another length cannot be matched to the downloads by index, so it is
        // dropped and everything is checked directly.
        if (out.size() == bytes.size()) return out;
    }
    return checkDownloads(bytes);
}

bool checkFails(const FileVerification& verification) { return verification.status == kFailedCheckKey; }

std::vector<bool> setAsideForCheck(const std::vector<FileVerification>& verdicts) {
    std::vector<bool> fails(verdicts.size(), false);
    for (std::size_t i = 0; i < verdicts.size(); ++i) fails[i] = checkFails(verdicts[i]);
    return setAsideForCheck(fails);
}

std::vector<bool> setAsideForCheck(const std::vector<bool>& fails) {
    // When all fail, none is set aside, so the group is not left empty: {true, true} becomes
    // {false, false}, while {true, false} stays as it is.
    if (std::all_of(fails.begin(), fails.end(), [](bool fail) { return fail; })) return std::vector<bool>(fails.size(), false);
    return fails;
}

bool cannotBeChecked(const FileVerification& verification) {
    const std::string_view s = verification.status;
    return s == "no_signatures" || s == "unknown_root" || s == "expired" || s == "unreadable";
}

std::vector<bool> uncheckedBesideChecked(const std::vector<FileVerification>& analysed) {
    std::vector<bool> out(analysed.size(), false);
    const bool confirmed = std::any_of(analysed.begin(), analysed.end(),
                                       [](const FileVerification& v) { return v.status == "authentic"; });
    // Without an authentic download there is nothing to stand beside, so no entry is marked.
    if (!confirmed) return out;
    for (std::size_t i = 0; i < analysed.size(); ++i) out[i] = cannotBeChecked(analysed[i]);
    return out;
}

FileVerification groupVerdict(const std::vector<FileVerification>& analysed) {
    if (analysed.empty()) return FileVerification{};
    std::size_t gravest = 0;
    for (std::size_t i = 1; i < analysed.size(); ++i) {
        // The strict comparison keeps the first of several equally grave downloads, so input order
        // decides whose details are reported.
        if (gravity(analysed[i].status) > gravity(analysed[gravest].status)) gravest = i;
    }
    FileVerification out = analysed[gravest];
    const std::vector<bool> unchecked = uncheckedBesideChecked(analysed);
    out.uncheckedBeside = std::find(unchecked.begin(), unchecked.end(), true) != unchecked.end();
    // What the group lacks is what none of its downloads gives.
    out.missingRecords = analysed.front().missingRecords;
    for (const FileVerification& v : analysed) {
        // Leaves the entries common to all lists: {A, B} and {B, C} give {B}. A download that
        // lacks nothing empties the result.
        std::erase_if(out.missingRecords, [&v](const std::string& entry) {
            return std::find(v.missingRecords.begin(), v.missingRecords.end(), entry) == v.missingRecords.end();
        });
    }
    return out;
}

}  // namespace ddd::sign
