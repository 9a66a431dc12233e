#pragma once

// The children a host starts (finder windows, xdg-open): each is reaped on a waiting thread the
// moment it ends, so none stays a zombie while the program runs, and its exit code is kept here
// for whoever asks later. Only this table may wait for these children: a second waiter would
// take the end from the reaping thread or, once the id is reused, from an unrelated child.

#include <memory>
#include <optional>
#include <vector>

namespace ddd::app {

class ChildWatch {
  public:
    ChildWatch();

    // Reaps the child when it ends and records its exit code; false when no waiting thread
    // could be started (the child is then left to the system).
    bool watch(int pid);
    // The watched children, ended or not, in the order they were started.
    std::vector<int> started() const;
    // Waits up to timeoutMs (negative: no limit) for the child's end: its exit code (-1 after
    // a signal); nothing while it runs on or when it is not a watched child.
    std::optional<int> waitForExit(int pid, int timeoutMs) const;
    // Waits up to timeoutMs in all until every watched child has ended; false when some run on.
    bool waitForAll(int timeoutMs) const;

  private:
    struct Table;
    // Shared with the reaping threads, which may outlive the host.
    std::shared_ptr<Table> table_;
};

}  // namespace ddd::app
