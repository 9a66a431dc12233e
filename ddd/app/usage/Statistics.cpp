/*
 * Keeps the day counters in memory, saves them to the store and uploads them from one background
 * thread while consent is given. Counting only changes memory and marks it dirty; the sender loop
 * saves on its wakes and uploads at longer intervals. The store is read on first need, before the
 * counters are changed, because a later read would replace them. Methods ending in Locked expect
 * the caller to hold mutex_, which is not recursive, so the public methods that lock it must not
 * be called while it is held.
 */
#include "ddd/app/usage/Statistics.h"

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <vector>

#include "ddd/app/settings/SettingsStore.h"
#include "ddd/app/usage/Report.h"
#include "ddd/app/usage/Store.h"
#include "ddd/common/FileRead.h"
#include "ddd/common/Version.h"
#include "ddd/tacho/VuSpeed.h"

namespace ddd::app::usage {
namespace {

// Only the presence of the variable counts; an empty value switches statistics off too.
bool switchedOff() { return std::getenv("QUORVELIN_NO_USAGE_STATS") != nullptr; }

std::string uiLanguage() {
    try {
        return loadSettings().uiLang;
    } catch (...) {
        return "de";
    }
}

// Up to four bytes of a regular file; none when it cannot be read.
std::vector<std::uint8_t> fileHead(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return {};
    std::ifstream in(path, std::ios::binary);
    char bytes[4];
    in.read(bytes, sizeof bytes);
    // A shorter file gives as many bytes as it has, and one that could not be opened gives none.
    return std::vector<std::uint8_t>(bytes, bytes + std::max<std::streamsize>(in.gcount(), 0));
}

}  // namespace

Statistics::Statistics(http::PostFunction send, SenderTiming timing)
    : send_(send ? std::move(send) : http::PostFunction(&http::postJson)), timing_(timing) {}

Statistics::~Statistics() {
    {
        // Setting the flag under the mutex keeps the sender from missing it between its test and
        // its wait. The lock ends before join(), since the sender needs the mutex to leave its
        // loop.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (sender_.joinable()) sender_.join();
}

const std::string& Statistics::todayLocked() {
    const auto now = static_cast<std::int64_t>(std::time(nullptr));
    // Rounds down for times before 1970 as well: -1 gives minute -1, not 0.
    const std::int64_t minute = now / 60 - (now % 60 < 0);
    if (minute != todayMinute_) {
        today_ = dayKey(now);
        todayMinute_ = minute;
    }
    return today_;
}

void Statistics::loadStoreLocked() {
    if (loaded_) return;
    // Set before reading, so a missing or damaged store is tried once and the run goes on with
    // empty counters.
    loaded_ = true;
    readStore(statsFilePath(), installId_, days_);
}

void Statistics::saveStoreLocked() {
    // A failed write leaves dirty_ set, and the sender tries again on a later wake.
    if (writeStore(statsFilePath(), installId_, days_)) dirty_ = false;
}

bool Statistics::makeInstallIdLocked() {
    if (!isInstallId(installId_)) {
        // Days without a valid id are dropped, so a new id starts with no counts from before it.
        days_.clear();
        installId_ = newInstallId();
    }
    return isInstallId(installId_);
}

void Statistics::count(int event) {
    if (enabled_.load(std::memory_order_relaxed) == 0 || event < 0 || event >= kEventCount) return;
    std::lock_guard lock(mutex_);
    // Asked again under the mutex: setConsent(false) may have cleared everything since the first
    // test, and the count would otherwise land in the emptied days.
    if (enabled_.load(std::memory_order_relaxed) == 0) return;
    loadStoreLocked();
    addCount(days_, todayLocked(), event);
    dirty_ = true;
}

void Statistics::countVehicleFile(const std::string& path) {
    if (!enabled()) return;
    const std::vector<std::uint8_t> head = fileHead(path);
    if (const int event = vehicleFileEvent(head.data(), head.size()); event >= 0) count(event);
}

void Statistics::countUnreadFile(const std::string& path, bool dlc) {
    if (!enabled()) return;
    if (dlc) {
        count(kUnreadDlc);
        return;
    }
    std::vector<std::uint8_t> bytes;
    std::error_code ec;
    readFileBytes(path, bytes, ec, kReadLimit);
    const bool speedOnly = !bytes.empty() && isSpeedOnlyVuDownload(bytes);
    // When no bytes were read, the null pointer leads to kUnreadUnknown.
    count(unreadKind(bytes.empty() ? nullptr : bytes.data(), bytes.size(), false, speedOnly));
}

int Statistics::consentState() const {
    try {
        const std::string answer = loadSettings().usageStats;
        return answer == "yes" ? 1 : answer == "no" ? 2 : 0;
    } catch (...) {
        return 0;
    }
}

bool Statistics::askNow() const { return !switchedOff() && consentState() == 0; }

std::string Statistics::consentJson() {
    const int state = consentState();
    std::string out = "{\"consent\":\"";
    out += state == 1 ? "yes" : state == 2 ? "no" : "unasked";
    out += "\",\"available\":";
    out += switchedOff() ? "false" : "true";
    out += ",\"shown\":";
    std::lock_guard lock(mutex_);
    if (state == 1) {
        loadStoreLocked();
        dropOldDays(days_, todayLocked());
        // The text shown is built by the same reportBody() as an upload, after the same removal of
        // old days.
        out += reportBody(installId_, days_, kProgramVersion, kOsName, uiLanguage());
    } else {
        out += "null";
    }
    return out + "}";
}

bool Statistics::setConsent(bool yes) {
    // The settings are changed before mutex_ is taken, which keeps the lock order given in the
    // header.
    const bool written = updateSettings([yes](AppSettings& s) {
        s.usageStats = yes ? "yes" : "no";
        return true;
    });
    std::string oldId;
    {
        std::lock_guard lock(mutex_);
        loadStoreLocked();
        if (yes) {
            // A yes that could not be written does not switch counting on. A no takes effect below
            // even when writing failed.
            if (written && !switchedOff()) {
                enabled_.store(makeInstallIdLocked() ? 1 : 0);
                // Marked dirty before saving, so a failed write is repeated by the sender.
                dirty_ = true;
                saveStoreLocked();
            }
        } else {
            enabled_.store(0);
            // The store was loaded above even for a no, so that an id known only from the file can
            // be named in the deletion request. clear() follows because a moved-from string has no
            // specified content.
            oldId = std::move(installId_);
            installId_.clear();
            days_.clear();
            dirty_ = false;
            removeStore(statsFilePath());
        }
    }
    if (!yes && !oldId.empty()) {
        try {
            // The thread works on copies and does not touch this object, which may be gone before
            // it ends. An exception leaving the thread would end the process, hence the inner
            // catch.
            std::thread([send = send_, base = endpoint(), oldId] {
                try {
                    sendDelete(send, base, oldId);
                } catch (...) {
                }
            }).detach();
        } catch (...) {
            // No thread: the local data is gone all the same.
        }
    }
    if (yes) {
        bool startNow = false;
        {
            std::lock_guard lock(mutex_);
            // Before start() has been called the sender is left to it. The lock is released first
            // because startSender() takes it again.
            startNow = enabled() && startCalled_;
        }
        if (startNow) startSender();
    }
    return written;
}

std::string Statistics::answerConsent(std::string_view answer) {
    if (answer == "yes") setConsent(true);
    if (answer == "no") setConsent(false);
    return consentJson();
}

void Statistics::start() {
    {
        std::lock_guard lock(mutex_);
        // Recorded even without consent, so a yes given later in the run starts the sender at
        // once.
        startCalled_ = true;
    }
    if (switchedOff() || consentState() != 1) return;
    {
        std::lock_guard lock(mutex_);
        loadStoreLocked();
        if (!makeInstallIdLocked()) return;  // no random bytes: off for this run
        enabled_.store(1);
        // Uses addCount() directly, as count() would lock the mutex already held here.
        addCount(days_, todayLocked(), kStart);
        dirty_ = true;
    }
    startSender();
}

void Statistics::shutdown() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        if (enabled() && dirty_) saveStoreLocked();
    }
    wake_.notify_all();
}

void Statistics::sendPending() {
    std::string id;
    Days snapshot;
    {
        std::lock_guard lock(mutex_);
        if (!enabled() || noSend_) return;
        loadStoreLocked();
        dropOldDays(days_, todayLocked());
        id = installId_;
        // The upload works on a copy without the lock, so counting does not wait for the network.
        snapshot = days_;
    }
    if (snapshot.empty()) return;
    const std::string lang = uiLanguage();
    bool noMore = false;
    const bool accepted = postReport(send_, endpoint(), id, snapshot, lang, noMore);
    std::lock_guard lock(mutex_);
    if (noMore) noSend_ = true;
    // During the upload consent may have been withdrawn or the id replaced; the days now held are
    // then not the ones that were sent.
    if (!accepted || !enabled() || installId_ != id) return;
    // Finished days whose counts all reached the endpoint are done; today stays.
    const std::string now = todayLocked();
    std::erase_if(days_, [&](const auto& day) {
        if (day.first >= now) return false;
        const auto sent = snapshot.find(day.first);
        // A finished day sent with 5 of an event but now holding 6 differs from the snapshot,
        // stays, and goes out whole next time.
        return sent != snapshot.end() && sent->second == day.second;
    });
    saveStoreLocked();
}

void Statistics::startSender() {
    {
        std::lock_guard lock(mutex_);
        if (senderStarted_ || stopping_) return;
        // Set before the thread exists, so two callers cannot both start one; taken back below if
        // the start fails, so a later call can try again.
        senderStarted_ = true;
    }
    try {
        sender_ = std::thread([this] { senderLoop(); });
    } catch (...) {
        std::lock_guard lock(mutex_);
        senderStarted_ = false;
    }
}

void Statistics::senderLoop() {
    using Clock = std::chrono::steady_clock;
    Clock::time_point due = Clock::now() + timing_.wake;
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        const Clock::time_point until = Clock::now() + timing_.wake;
        wake_.wait_until(lock, until, [&] { return stopping_; });
        if (stopping_) return;
        // The thread lives on while statistics are off, so a later yes needs no new one.
        if (!enabled()) continue;
        if (dirty_) saveStoreLocked();
        if (Clock::now() < due) continue;
        // Set before the attempt, so a failed upload also waits the full interval. By default
        // saves are possible every 60 seconds and the next upload follows on the first wake after
        // 1800.
        due = Clock::now() + timing_.interval;
        lock.unlock();
        try {
            sendPending();
        } catch (...) {
        }
        // The loop condition and the wait need the mutex again, also after an exception.
        lock.lock();
    }
}

Statistics& instance() {
    // Not freed, so the sender thread and late calls still find it while the process exits.
    static Statistics* const statistics = new Statistics();
    return *statistics;
}

void count(int event) { instance().count(event); }
void countVehicleFile(const std::string& path) { instance().countVehicleFile(path); }
void countUnreadFile(const std::string& path, bool dlc) { instance().countUnreadFile(path, dlc); }
int consentState() { return instance().consentState(); }
bool askNow() { return instance().askNow(); }
std::string consentJson() { return instance().consentJson(); }
bool setConsent(bool yes) { return instance().setConsent(yes); }
void start() { instance().start(); }
void shutdown() { instance().shutdown(); }
std::string usageReply() { return consentJson(); }
std::string setUsageStatsReply(std::string_view answer) { return instance().answerConsent(answer); }

}  // namespace ddd::app::usage
