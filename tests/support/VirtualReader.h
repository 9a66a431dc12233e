#pragma once

// The smart-card service with the virtual reader of vsmartcard-vpcd, for tests: its own pcscd
// (`pcscd -f -c <dir>`, a vpcd entry on a free port), stopped by its process id; or a pcscd
// that already runs, used only when it lists the virtual reader. Cards are simulated (SimCard).

#include <cstdint>
#include <memory>
#include <string>

#include "ddd/platform/FileLock.h"
#include "tests/support/SimCard.h"
#include "tests/support/TempDir.h"

namespace ddd::testing {

inline constexpr const char* kVirtualReader = "Virtual PCD 00 00";
inline constexpr const char* kVirtualReader2 = "Virtual PCD 00 01";

class VirtualReader {
  public:
    VirtualReader() = default;
    VirtualReader(const VirtualReader&) = delete;
    VirtualReader& operator=(const VirtualReader&) = delete;
    ~VirtualReader();

    // Starts (or finds) the service with the virtual reader. An empty text on success, else
    // why the reader tests cannot run here; when it is installed but does not work, the running
    // test also fails (Prerequisites.h).
    std::string start();
    // Stops the own pcscd and waits for its end; false when the service was not started here.
    // Other test runs on the machine wait until this object is gone.
    bool stop();
    bool ownService() const { return pid_ > 0; }
    // Stops the own pcscd at once, the card left in its slot (the service going away in the
    // middle of a read); false when the service was not started here.
    bool killService();

    // Puts a simulated card into the first slot and waits until the service sees it; a card
    // still in the slot is given the new script instead.
    SimCard& insert(SimCardScript script);
    // Pulls the card out and waits until the service sees the slot empty.
    void eject();
    SimCard* card() { return card_.get(); }

  private:
    // `absent`: the reason is a missing part, not a failure.
    std::string startService(bool& absent);

    std::unique_ptr<platform::FileLock> lock_ = std::make_unique<platform::FileLock>();
    std::unique_ptr<TempDir> config_;
    bool started_ = false;
    int pid_ = -1;
    std::uint16_t port_ = 0;
    std::unique_ptr<SimCard> card_;
};

}  // namespace ddd::testing
