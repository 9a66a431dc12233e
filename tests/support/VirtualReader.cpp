#include "tests/support/VirtualReader.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "ddd/platform/FileLock.h"
#include "ddd/platform/Pcsc.h"
#include "ddd/platform/Process.h"
#include "tests/support/Prerequisites.h"

namespace ddd::testing {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const char* const kVpcdDriver = "/usr/lib/pcsc/drivers/serial/libifdvpcd.so";
const char* const kServiceFolder = "/run/pcscd";
const char* const kServiceSocket = "/run/pcscd/pcscd.comm";
// Test runs of several checkouts share the one service and its slot: one at a time.
const char* const kMachineLock = "/run/ddd-virtual-reader.lock";
// Service starts and card changes on a loaded two-core machine; each wait ends at its condition.
constexpr int kWaitMs = 60000;

// pcscd lives in sbin, which a user's PATH may not hold.
std::string findPcscd() {
    const std::string onPath = platform::findProgram("pcscd");
    return onPath.empty() ? platform::findProgram("/usr/sbin/pcscd") : onPath;
}

bool portFree(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

// A port p on all interfaces with p + 1 free too: vpcd's second slot listens there.
std::uint16_t freePortPair() {
    for (int attempt = 0; attempt < 50; ++attempt) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        socklen_t size = sizeof address;
        ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
        ::close(fd);
        const std::uint16_t port = ntohs(address.sin_port);
        if (port != 0 && port < 0xFFFF && portFree(port) && portFree(port + 1)) return port;
    }
    return 0;
}

// The port of the vpcd entry in the reader configuration of the running pcscd: its "-c" folder,
// else the system's. 0 when none is found.
std::uint16_t runningVpcdPort() {
    std::ifstream pidFile(std::string(kServiceFolder) + "/pcscd.pid");
    long pid = 0;
    std::string configDir = "/etc/reader.conf.d";
    if (pidFile >> pid) {
        std::ifstream cmdline("/proc/" + std::to_string(pid) + "/cmdline");
        std::string arg, previous;
        while (std::getline(cmdline, arg, '\0')) {
            if (previous == "-c" || previous == "--config") configDir = arg;
            previous = arg;
        }
    }
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(configDir, ec)) {
        std::ifstream in(entry.path());
        std::string line, device;
        bool vpcd = false;
        while (std::getline(in, line)) {
            if (line.rfind("DEVICENAME", 0) == 0) device = line;
            if (line.rfind("LIBPATH", 0) == 0 && line.find("libifdvpcd") != std::string::npos)
                vpcd = true;
        }
        const std::size_t colon = device.rfind(':');
        if (vpcd && colon != std::string::npos)
            return static_cast<std::uint16_t>(std::stoul(device.substr(colon + 1), nullptr, 0));
    }
    return 0;
}

bool listsVirtualReader() {
    platform::PcscContext context;
    std::vector<std::string> names;
    if (context.establish() != 0 || context.listReaders(names) != 0) return false;
    for (const auto& name : names)
        if (name == kVirtualReader) return true;
    return false;
}

// Waits until the service answers, paced by the creation of its socket. False when the process
// ended or the time ran out.
bool waitForService(int pid) {
    ::mkdir(kServiceFolder, 0755);
    const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (watch >= 0) ::inotify_add_watch(watch, kServiceFolder, IN_CREATE | IN_MOVED_TO | IN_ATTRIB);
    const auto until = Clock::now() + std::chrono::milliseconds(kWaitMs);
    bool ready = false;
    while (!ready && Clock::now() < until && !platform::waitProcess(pid, 0)) {
        platform::PcscContext context;
        if (::access(kServiceSocket, F_OK) == 0 && context.establish() == 0) {
            ready = true;
            break;
        }
        // A new entry in the folder wakes the loop; the short bound covers the moment between
        // the socket's creation and its listening.
        pollfd p{watch, POLLIN, 0};
        ::poll(&p, watch >= 0 ? 1 : 0, 20);
        char drain[4096];
        while (watch >= 0 && ::read(watch, drain, sizeof drain) > 0) {
        }
    }
    if (watch >= 0) ::close(watch);
    return ready;
}

}  // namespace

VirtualReader::~VirtualReader() {
    stop();
    lock_->release();
}

std::string VirtualReader::start() {
    if (started_) return {};
    bool absent = false;
    std::string why = startService(absent);
    started_ = why.empty();
    if (!started_) {
        stop();
        lock_->release();
        // Not installed (or not allowed here) is a reason to skip; installed but not working fails.
        if (!absent) reportBrokenPrerequisite("the virtual card reader is installed but did not start: " + why);
    }
    return why;
}

std::string VirtualReader::startService(bool& absent) {
    absent = true;
    const std::string pcscd = findPcscd();
    if (pcscd.empty()) return "pcscd is not installed";
    if (::access(kVpcdDriver, R_OK) != 0)
        return "the vpcd driver (vsmartcard-vpcd) is not installed";
    if (::access("/run", W_OK) != 0) return "the virtual reader needs write access to /run";
    absent = false;
    std::error_code ec;
    if (!lock_->held() && !lock_->acquire(kMachineLock, ec))
        return "the virtual reader's lock: " + ec.message();
    platform::PcscContext running;
    if (::access(kServiceSocket, F_OK) == 0 && running.establish() == 0) {
        // One service per machine: a running one is only usable when it has the virtual reader.
        if (!listsVirtualReader()) return "a pcscd already runs here without the virtual reader";
        port_ = runningVpcdPort();
        if (port_ == 0) return "the running pcscd's virtual reader port is not known";
        return {};
    }
    port_ = freePortPair();
    if (port_ == 0) return "no free port pair for the virtual reader";
    config_ = std::make_unique<TempDir>();
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%04X", port_);
    config_->write("reader.conf.d/vpcd", std::string("FRIENDLYNAME \"Virtual PCD\"\n") +
                                             "DEVICENAME /dev/null:" + hex + "\n" + "LIBPATH " +
                                             kVpcdDriver + "\n" + "CHANNELID " + hex + "\n");
    const std::string confDir = (config_->path() / "reader.conf.d").string();
    platform::SpawnOptions quiet;
    quiet.silenceErrors = true;
    const platform::SpawnResult spawned =
        platform::spawnProcess(pcscd, {pcscd, "-f", "-c", confDir}, quiet);
    if (spawned.pid <= 0) return "pcscd could not be started";
    pid_ = spawned.pid;
    if (!waitForService(pid_)) return "pcscd did not come up";
    platform::PcscContext context;
    if (context.establish() != 0 || context.waitForReader(kVirtualReader, kWaitMs) != 0)
        return "pcscd did not list the virtual reader";
    return {};
}

bool VirtualReader::stop() {
    // The next user of a shared service must find the slot empty, not the card of this one.
    eject();
    started_ = false;
    if (pid_ <= 0) return false;
    platform::stopProcess(pid_, kWaitMs);
    pid_ = -1;
    return true;
}

bool VirtualReader::killService() {
    if (pid_ <= 0) return false;
    platform::stopProcess(pid_, kWaitMs);
    pid_ = -1;
    return true;
}

SimCard& VirtualReader::insert(SimCardScript script) {
    if (card_ && card_->inserted()) {
        card_->load(std::move(script));
        return *card_;
    }
    eject();
    card_ = std::make_unique<SimCard>(std::move(script), port_);
    platform::PcscContext context;
    if (context.establish() != 0 || context.waitForCard(kVirtualReader, true, kWaitMs) != 0)
        throw std::runtime_error("the service did not see the simulated card");
    return *card_;
}

void VirtualReader::eject() {
    if (!card_) return;
    card_->remove();
    platform::PcscContext context;
    if (context.establish() == 0) context.waitForCard(kVirtualReader, false, kWaitMs);
    card_.reset();
}

}  // namespace ddd::testing
