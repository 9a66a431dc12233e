#include "ddd/app/documents/LetterPlacing.h"

#include <algorithm>
#include <set>

#include "ddd/common/FreeName.h"
#include "ddd/common/JsonString.h"
#include "ddd/common/PageSentences.h"
#include "ddd/platform/FileSeam.h"
#include "ddd/platform/Process.h"
#include "ddd/report/export/Csv.h"

namespace ddd::app {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kPendingSuffix = ".offen";
constexpr std::string_view kLetterMark = "_Belehrung";
// The ledger's column that names the letter, relative to the ledger's folder.
constexpr std::size_t kEvidenceColumn = 11;

std::set<std::string> lettersNamed(const report::LedgerTable& ledger) {
    std::set<std::string> named;
    for (const auto& row : ledger.rows)
        if (row.size() > kEvidenceColumn) named.insert(row[kEvidenceColumn]);
    return named;
}

}  // namespace

fs::path pendingLetterPath(const fs::path& final, bool ofRun) {
    return final.parent_path() / pendingFileName(final.filename().string(), platform::currentProcessId(), ofRun);
}

std::optional<PendingLetterName> parsePendingLetterName(std::string_view name) {
    const std::optional<PendingName> pending = parsePendingName(name);
    // A letter saved on its own has the name the user gave it; only letters take this form.
    if (!pending || !pending->finalName.ends_with(".pdf") || pending->finalName.size() == 4) return std::nullopt;
    return PendingLetterName{pending->finalName, pending->pid, pending->ofRun};
}

fs::path freeLetterPath(const fs::path& wanted, std::error_code& ec) {
    fs::path looked;
    const FreeNumber free = firstFreeNameIn(wanted.parent_path(), wanted.filename().string(), looked);
    ec = free.ec;
    if (free.number == 0) return {};
    return wanted.parent_path() / numberedFileName(wanted.filename().string(), free.number);
}

bool isLetterName(std::string_view name) {
    if (!name.ends_with(".pdf")) return false;
    const NumberedName numbered = splitNumberedName(name);
    const std::string_view base = numbered.number != 0 ? std::string_view(numbered.base) : name;
    return base.ends_with(std::string(kLetterMark) + ".pdf");
}

namespace {

// Whether the pending letter's writer is gone, so that its letter is to be settled.
bool writerGone(const PendingLetterName& parsed) {
    return parsed.pid == platform::currentProcessId() || !platform::processExists(static_cast<int>(parsed.pid));
}

// Settles one pending letter of a gone writer: to its final name when `named`, else removed when
// `drop`; the sentence said, if any. A letter the ledger names is evidence: when its name is taken
// (by a file the program did not place there) it stays pending, never removed, and is named.
void settleOne(const fs::path& file, const PendingLetterName& parsed, bool named, bool drop,
               std::vector<std::string>& said) {
    platform::FileSeam& files = platform::systemFileSeam();
    const fs::path final = file.parent_path() / parsed.finalName;
    std::error_code step;
    if (named) {
        if (files.renameNoReplace(file, final, step)) {
            said.push_back(sentence::kLetterPlacedAfterStop + final.string());
        } else if (step == std::errc::file_exists) {
            said.push_back(sentence::kLetterNameTaken + file.string());
        }
        return;
    }
    if (drop && files.remove(file, step)) said.push_back(sentence::kLetterDroppedAfterStop + final.string());
}

}  // namespace

std::vector<std::string> settlePendingLetters(const fs::path& folder, const report::LedgerTable& ledger,
                                              const std::function<std::string(const fs::path&)>& evidence,
                                              bool ledgerHere) {
    std::vector<std::string> said;
    const std::set<std::string> named = lettersNamed(ledger);
    std::error_code ec;
    std::vector<fs::path> pending;
    for (fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end; !ec && it != end;
         it.increment(ec)) {
        if (parsePendingLetterName(it->path().filename().string()) && it->is_regular_file(ec) && !it->is_symlink(ec))
            pending.push_back(it->path());
    }
    std::sort(pending.begin(), pending.end());  // said in the order of the names
    for (const fs::path& file : pending) {
        const PendingLetterName parsed = *parsePendingLetterName(file.filename().string());
        if (!writerGone(parsed)) continue;
        const bool isNamed = named.contains(report::guardCsvFormula(evidence(file.parent_path() / parsed.finalName)));
        settleOne(file, parsed, isNamed, ledgerHere && !parsed.ofRun, said);
    }
    return said;
}

void appendStoppedRun(std::string& out, const std::vector<std::string>& said) {
    if (said.empty()) return;
    out += ",\"stoppedRun\":[";
    for (std::size_t i = 0; i < said.size(); ++i) {
        if (i > 0) out += ',';
        report::appendJsonString(out, said[i]);
    }
    out += ']';
}

namespace {

// The pending letter's steps: by name in the held folder when the letter lies there, else by path.
struct PendingSteps {
    const LetterSave& save;
    const fs::path& pending;
    platform::FileSeam& files = platform::systemFileSeam();

    bool inHeldFolder() const { return save.folder.fd >= 0; }
    void remove() const {
        std::error_code ec;
        if (inHeldFolder()) {
            files.removeIn(save.folder, pending.filename().c_str(), ec);
        } else {
            files.remove(pending, ec);
        }
    }
    bool place(std::error_code& ec) const {
        if (inHeldFolder()) {
            const fs::path to = save.final.filename();
            return save.replace ? files.renameIn(save.folder, pending.filename().c_str(), to.c_str(), ec)
                                : files.renameNoReplaceIn(save.folder, pending.filename().c_str(), to.c_str(), ec);
        }
        return save.replace ? (fs::rename(pending, save.final, ec), !ec) : files.renameNoReplace(pending, save.final, ec);
    }
};

}  // namespace

LetterSaved saveLetterInOrder(const LetterSave& save) {
    LetterSaved saved;
    saved.pending = pendingLetterPath(save.final);
    const auto step = [&save](std::string_view name) {
        if (save.step) save.step(name);
    };
    const auto held = [&save, &saved] {
        if (!save.stillHeld || save.stillHeld()) return true;
        saved.end = LetterSaveEnd::folderMoved;
        return false;
    };
    const PendingSteps letter{save, saved.pending};
    if (!held()) return saved;
    const std::optional<bool> printed = save.print(saved.pending);
    if (!printed) return saved;
    if (!*printed) {
        saved.end = LetterSaveEnd::notPrinted;
        return saved;
    }
    step("printed");
    if (!held()) {
        letter.remove();
        return saved;
    }
    if (!save.record()) {
        letter.remove();
        // Rows that failed because the folder went meanwhile say so, not the write's own cause.
        if (held()) saved.end = LetterSaveEnd::notRecorded;
        return saved;
    }
    step("recorded");
    // Its rows are written: a folder moved now keeps the pending letter beside them, which the
    // next save or run there puts under its name.
    if (!held()) return saved;
    if (!letter.place(saved.ec)) {
        saved.end = LetterSaveEnd::notPlaced;
        return saved;
    }
    step("placed");
    saved.end = LetterSaveEnd::placed;
    return saved;
}

std::vector<std::string> settleStoppedLetters(const fs::path& target, const report::LedgerTable& ledger) {
    std::vector<std::string> said;
    const std::set<std::string> named = lettersNamed(ledger);
    const auto isNamed = [&](const fs::path& file) {
        return named.contains(report::guardCsvFormula(file.lexically_relative(target).generic_string()));
    };
    std::vector<fs::path> pending;
    std::vector<fs::path> letters;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(target, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec) || it->is_symlink(ec)) continue;
        const std::string name = it->path().filename().string();
        if (parsePendingLetterName(name)) {
            pending.push_back(it->path());
        } else if (isLetterName(name)) {
            letters.push_back(it->path());
        }
    }
    for (const fs::path& file : pending) {
        const PendingLetterName parsed = *parsePendingLetterName(file.filename().string());
        if (writerGone(parsed))
            settleOne(file, parsed, isNamed(file.parent_path() / parsed.finalName), parsed.ofRun, said);
    }
    for (const fs::path& letter : letters)
        if (!isNamed(letter)) said.push_back(sentence::kLetterWithoutRow + letter.string());
    return said;
}

}  // namespace ddd::app
