#include "ddd/archive/VerifyStore.h"

#include <optional>
#include <string>

#include "ddd/archive/FileStat.h"
#include "ddd/archive/FleetCardPayload.h"
#include "ddd/common/FileRead.h"
#include "ddd/tacho/GroupVerdicts.h"
#include "ddd/tacho/VerifyDownload.h"

namespace ddd::archive {

std::vector<FileVerification> archivedVerdicts(FileArchive& archive,
                                               const std::vector<std::filesystem::path>& paths,
                                               const std::vector<std::span<const std::uint8_t>>& bytes,
                                               const std::vector<sign::ReadMark>& marks,
                                               std::size_t* checkedCount) {
    std::vector<FileVerification> out(bytes.size());
    const std::shared_ptr<Section> section = archive.open("verify", kVerifySchema);
    // The mark each read opened its file with, while the file still has it: the bytes read are
    // the file's under that mark.
    std::vector<std::optional<FileStat>> stats(bytes.size());
    std::vector<std::string> keys(bytes.size());
    std::vector<std::size_t> unanswered;
    std::vector<std::span<const std::uint8_t>> toCheck;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        try {
            keys[i] = pathToUtf8(paths[i]);
            if (i < marks.size() && marks[i]) {
                const FileStat mark = fileStatOf(*marks[i]);
                if (mark.size == bytes[i].size() && stillMarked(paths[i], mark)) stats[i] = mark;
            }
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
        // Kept only while the file still has the mark its bytes were read under.
        if (!stats[i] || !stillMarked(paths[i], *stats[i])) continue;
        section->put(keys[i], *stats[i], Section::Payload{encodeVerifyPayload(verifyFactsOf(checked[j])), {}});
        stored = true;
    }
    // The verdicts are a cache: a failed save costs the next open a check, nothing more.
    if (stored) archive.save(*section);
    return out;
}

std::optional<FileVerification> verdictOfFile(Section* section, const std::filesystem::path& path, bool* answered) {
    if (answered != nullptr) *answered = false;
    const std::string key = pathToUtf8(path);
    const std::optional<FileStat> mark = statFile(path);
    if (!mark) return std::nullopt;
    if (section != nullptr) {
        if (const auto payload = section->get(key, *mark)) {
            VerifyFacts facts;
            if (decodeVerifyPayload(payload->bytes, facts) && isUsableVerdict(facts)) {
                if (answered != nullptr) *answered = true;
                return verificationOfFacts(facts);
            }
        }
    }
    std::vector<std::uint8_t> bytes;
    std::error_code ec;
    // An empty file is checked like any other bytes: no download ("unknown_file").
    if (!readFileBytes(path, bytes, ec, kReadLimit)) return std::nullopt;
    FileVerification verification = sign::verifyDownload(bytes);
    // Kept under the mark taken before the read, only while the file still has it.
    if (section != nullptr && bytes.size() == mark->size && stillMarked(path, *mark))
        section->put(key, *mark, Section::Payload{encodeVerifyPayload(verifyFactsOf(verification)), {}});
    return verification;
}

}  // namespace ddd::archive
