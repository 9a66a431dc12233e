#include "ddd/archive/VerifyStore.h"

#include <optional>
#include <string>

#include "ddd/archive/FileStat.h"
#include "ddd/archive/FleetCardPayload.h"
#include "ddd/tacho/GroupVerdicts.h"

namespace ddd::archive {

std::vector<FileVerification> archivedVerdicts(FileArchive& archive,
                                               const std::vector<std::filesystem::path>& paths,
                                               const std::vector<std::span<const std::uint8_t>>& bytes,
                                               std::size_t* checkedCount) {
    std::vector<FileVerification> out(bytes.size());
    const std::shared_ptr<Section> section = archive.open("verify", kVerifySchema);
    std::vector<std::optional<FileStat>> stats(bytes.size());
    std::vector<std::string> keys(bytes.size());
    std::vector<std::size_t> unanswered;
    std::vector<std::span<const std::uint8_t>> toCheck;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        try {
            keys[i] = pathToUtf8(paths[i]);
            stats[i] = statFileChange(paths[i]);
        } catch (const std::filesystem::filesystem_error&) {
            stats[i].reset();  // a name that is no text: checked, never stored
        }
        if (stats[i]) {
            if (const auto payload = section->get(keys[i], *stats[i])) {
                VerifyFacts facts;
                if (decodeVerifyPayload(payload->bytes, facts) && isUsableVerdict(facts)) {
                    out[i] = verificationOfFacts(facts);
                    continue;
                }
            }
        }
        unanswered.push_back(i);
        toCheck.push_back(bytes[i]);
    }
    if (checkedCount != nullptr) *checkedCount += unanswered.size();
    if (unanswered.empty()) return out;
    const std::vector<FileVerification> checked = sign::checkDownloads(toCheck);
    bool stored = false;
    for (std::size_t j = 0; j < unanswered.size(); ++j) {
        const std::size_t i = unanswered[j];
        out[i] = checked[j];
        if (!stats[i] || stats[i]->size != bytes[i].size()) continue;
        section->put(keys[i], *stats[i], Section::Payload{encodeVerifyPayload(verifyFactsOf(checked[j])), {}});
        stored = true;
    }
    // The verdicts are a cache: a failed save costs the next open a check, nothing more.
    if (stored) archive.save(*section);
    return out;
}

}  // namespace ddd::archive
