#pragma once

// A stand-in for the window's UI loop: tasks posted from any thread run in pumpUntil, on the
// caller's thread, one at a time.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace ddd::testing {

class TaskLoop {
  public:
    void post(std::function<void()> task) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            tasks_.push_back(std::move(task));
        }
        cv_.notify_all();
    }
    // Runs tasks until done() is true or the time is up; answers done().
    bool pumpUntil(const std::function<bool()>& done, int ms = 90000) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            if (done()) return true;
            std::function<void()> task;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                if (tasks_.empty() && !cv_.wait_until(lock, deadline, [this] { return !tasks_.empty(); }))
                    return done();
                task = std::move(tasks_.front());
                tasks_.pop_front();
            }
            task();
        }
    }
    std::function<void(std::function<void()>)> poster() {
        return [this](std::function<void()> task) { post(std::move(task)); };
    }

  private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> tasks_;
};

}  // namespace ddd::testing
