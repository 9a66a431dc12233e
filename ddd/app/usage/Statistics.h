#pragma once

// The opt-in usage statistics of one process: the consent, the day counters, their store and the
// sender that uploads them. Counting is one relaxed atomic load while statistics are off.
//
// One mutex guards the state. It may be held while the settings are read, never the other way
// round: no statistics operation is entered from inside a settings change.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "ddd/app/http/HttpClient.h"
#include "ddd/app/usage/Events.h"

namespace ddd::app::usage {

struct SenderTiming {
    // How often the sender wakes (saves dirty counts; the first upload is due one wake after the
    // start) and how long it waits after an upload attempt before the next one.
    std::chrono::milliseconds wake{std::chrono::seconds(60)};
    std::chrono::milliseconds interval{std::chrono::seconds(1800)};
};

class Statistics {
  public:
    // send: the upload function (the system's HTTP client when empty).
    explicit Statistics(http::PostFunction send = {}, SenderTiming timing = {});
    Statistics(const Statistics&) = delete;
    Statistics& operator=(const Statistics&) = delete;
    // Stops the sender and waits for it (the process-wide statistics are never destroyed).
    ~Statistics();

    // Counting: one more of the event today while statistics are on; refused for an event out of
    // range.
    void count(int event);
    // The generation of a vehicle-unit download by its first bytes.
    void countVehicleFile(const std::string& path);
    // The kind of a file that could not be analysed; dlc: it was refused as a .dlc or .clc file.
    void countUnreadFile(const std::string& path, bool dlc);

    // Consent: 0 unasked, 1 yes, 2 no (unreadable settings: 0).
    int consentState() const;
    // Whether the dashboard should ask now.
    bool askNow() const;
    // {"consent":…,"available":…,"shown":REPORT|null}
    std::string consentJson();
    // Stores the answer and acts on it; the result of writing the settings.
    bool setConsent(bool yes);
    // The page's answer: "yes" or "no" exactly; anything else changes nothing. Answers
    // consentJson() after the change.
    std::string answerConsent(std::string_view answer);

    // Once per run after the dashboard page has loaded: counting on and the sender started when
    // consent is yes.
    void start();
    // Once at the end of the run: saves what is unsaved and wakes the sender to end. Counts made
    // afterwards stay in memory.
    void shutdown();

    // One upload step (the sender's; callable directly).
    void sendPending();
    bool enabled() const { return enabled_.load(std::memory_order_relaxed) != 0; }

  private:
    const std::string& todayLocked();
    void loadStoreLocked();
    void saveStoreLocked();
    bool makeInstallIdLocked();
    void startSender();
    void senderLoop();

    http::PostFunction send_;
    SenderTiming timing_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::string installId_;
    Days days_;
    bool loaded_ = false;
    bool dirty_ = false;
    bool stopping_ = false;
    bool noSend_ = false;
    bool senderStarted_ = false;
    bool startCalled_ = false;
    std::atomic<std::uint8_t> enabled_{0};
    // Today's key of the UTC minute it was made in: local offsets change only at whole minutes,
    // so the key is made at most once a minute.
    std::int64_t todayMinute_ = INT64_MIN;
    std::string today_;
    std::thread sender_;
};

// The process's statistics, made on first use and never destroyed.
Statistics& instance();

// The operations of instance(), for the bindings and main.
void count(int event);
void countVehicleFile(const std::string& path);
void countUnreadFile(const std::string& path, bool dlc);
int consentState();
bool askNow();
std::string consentJson();
bool setConsent(bool yes);
void start();
void shutdown();

// The replies of the page's two statistics calls: tachoUsage and tachoSetUsageStats.
std::string usageReply();
std::string setUsageStatsReply(std::string_view answer);

}  // namespace ddd::app::usage
