#pragma once

// File permissions as an ordinary user meets them, for a test that runs as root (CI does), who
// reads every folder: while the object lives, the calling thread's file-system identity is the
// unprivileged "nobody" (uid and gid 65534), so the modes of files and folders decide what it may
// open; threads it starts meanwhile inherit that, other threads keep theirs. Run by an ordinary
// user, it changes nothing.

namespace ddd::testing {

class OrdinaryFileAccess {
  public:
    OrdinaryFileAccess();
    OrdinaryFileAccess(const OrdinaryFileAccess&) = delete;
    OrdinaryFileAccess& operator=(const OrdinaryFileAccess&) = delete;
    ~OrdinaryFileAccess();

  private:
    bool changed_ = false;
    unsigned previousUid_ = 0;
    unsigned previousGid_ = 0;
};

}  // namespace ddd::testing
