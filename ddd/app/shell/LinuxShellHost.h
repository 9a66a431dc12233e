#pragma once

// The window host of the Linux desktop: the page engine with its loader, zenity dialogs,
// D-Bus and xdg-open for the file manager and links, and finder processes of this program.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ddd/app/shell/ChildWatch.h"
#include "ddd/app/shell/ShellHost.h"
#include "ddd/app/engine/Engine.h"
#include "ddd/app/engine/UiLoader.h"

namespace ddd::app {

// Renders report HTML into a PDF file and calls done(ok, written path) once on the UI thread.
using PdfPrinter = std::function<void(const std::string& html, const std::string& path, bool replace,
                                      std::function<void(bool, const std::string&)> done)>;

class LinuxShellHost : public ShellHost {
  public:
    // program: the file finder processes run (default: this program's own file).
    explicit LinuxShellHost(std::string program = {});
    ~LinuxShellHost() override;

    // The engine is stored once it exists; the page loader comes with it. A change of engine
    // first waits for the running "show in folder" call, whose answer goes to the engine it
    // was asked through.
    void setEngine(engine::Engine* engine);
    engine::UiLoader* loader() { return loader_.get(); }
    void setBusyWorkCount(std::shared_ptr<std::atomic<std::int32_t>> counter) { busyWorkCount_ = std::move(counter); }
    void setPdfPrinter(PdfPrinter printer) { printer_ = std::move(printer); }
    // Called once, when the first page of the window has loaded.
    void setFirstLoadHook(std::function<void()> hook) { firstLoadHook_ = std::move(hook); }
    // The finder processes this host started, in order, ended or not.
    std::vector<int> finderProcesses() const { return finders_.started(); }
    // Waits up to timeoutMs for the end of a finder process this host started: its exit code
    // (-1 after a signal); nothing while it runs on. The host reaps its children itself, so
    // this is the one place to learn how one ended.
    std::optional<int> waitForFinderExit(int pid, int timeoutMs) const { return finders_.waitForExit(pid, timeoutMs); }

    bool loadUiPage(engine::Engine& engine, std::string& page) override;
    std::string chooseTachoFiles() override;
    std::string chooseFolder(const std::string& title, const std::string& okLabel) override;
    std::string choosePdfSavePath(const std::string& defaultName) override;
    std::string chooseXlsxSavePath(const std::string& defaultName) override;
    void revealInExplorer(const std::string& path, std::function<void(bool shown)> done) override;
    void openExternalLink(const std::string& link) override;
    bool copyToClipboard(const std::string& text) override;
    void quit() override;
    void launchFinderScan(const std::string& folder) override;
    bool launchFinderWithToken(const std::string& token) override;
    void renderReportPdfAsync(const std::string& id, const std::string& html, const std::string& path,
                              bool replace) override;
    void renderReportPdfThen(const std::string& html, const std::string& path, bool replace,
                             std::function<void(bool, const std::string&)> done) override;
    void evalStringInPage(const std::string& script, std::function<void(const std::string&)> done) override;

  private:
    bool startProgramCopy(const std::vector<std::string>& arguments);
    // The helper's process id, or 0 when it could not be started.
    int startHelper(const std::vector<std::string>& argv);
    bool showInFileManager(const std::string& path);
    void joinRevealWorker() noexcept;

    std::string program_;
    engine::Engine* engine_ = nullptr;
    std::unique_ptr<engine::UiLoader> loader_;
    std::shared_ptr<std::atomic<std::int32_t>> busyWorkCount_;
    PdfPrinter printer_;
    std::function<void()> firstLoadHook_;
    bool loadHookInstalled_ = false;
    bool clipboardGranted_ = false;
    ChildWatch finders_;
    ChildWatch helpers_;
    // The newest "show in folder" worker; each new one joins the one before it.
    std::thread revealWorker_;
};

// A file:// address of the path, every byte but the unreserved ones and "/" percent-encoded.
std::string fileUri(const std::string& path);

// The usable hand-over token: 16 lower-case hexadecimal digits of the system's random bytes;
// empty when there are none (a clock value would be guessable).
std::string randomHandoverToken();

}  // namespace ddd::app
