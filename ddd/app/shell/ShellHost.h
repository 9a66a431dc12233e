#pragma once

// The one seam between the program's logic and the desktop: dialogs, links, the clipboard, the
// end of the loop, finder processes, PDF rendering and script evaluation in the page. Bindings
// and main hold a ShellHost& and never reach the desktop themselves. Every operation runs on
// the UI thread.

#include <functional>
#include <stdexcept>
#include <string>

#include "ddd/common/JsonString.h"

namespace ddd::app {

// A dialog that could not be shown (its program is missing, refused its options or ended
// abnormally). Thrown by the dialog calls of the host; the page-call layer answers it as an
// error the page shows (its what() is the German sentence), never as a cancel.
class DialogFailed : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
    // {"ok":false,"dialog":true,"error":"<sentence>"}
    std::string reply() const {
        std::string out = "{\"ok\":false,\"dialog\":true,\"error\":";
        report::appendJsonString(out, what());
        out += '}';
        return out;
    }
};

namespace engine {
class Engine;
}

class ShellHost {
  public:
    virtual ~ShellHost() = default;

    // Shows the page (consumed: the caller's text is wiped); false without a running engine.
    virtual bool loadUiPage(engine::Engine& engine, std::string& page) = 0;
    // Dialogs; each answers the chosen path, or empty when cancelled; a dialog that cannot be
    // shown throws DialogFailed.
    virtual std::string chooseTachoFiles() = 0;
    // Title and OK label already in the interface language; empty texts are left out. A host
    // whose dialog has no such button leaves the label out.
    virtual std::string chooseFolder(const std::string& title, const std::string& okLabel) = 0;
    virtual std::string choosePdfSavePath(const std::string& defaultName) = 0;
    virtual std::string chooseXlsxSavePath(const std::string& defaultName) = 0;
    // Shows the file in the file manager. `done` is called once, from any thread, with whether a
    // program took it: false when none could be asked or the one asked failed, so the page can
    // say so instead of doing nothing.
    virtual void revealInExplorer(const std::string& path, std::function<void(bool shown)> done) = 0;
    // Opens https://, http:// and mailto: links with the desktop; everything else is ignored.
    virtual void openExternalLink(const std::string& link) = 0;
    virtual bool copyToClipboard(const std::string&) { return false; }
    // Ends the message loop; main then shuts down as after closing the window.
    virtual void quit() = 0;
    virtual void setDarkTitleBar(engine::Engine&, const std::string&) {}
    virtual void uiLanguageChanged(const std::string&) {}
    // Starts a finder process: on the folder, or empty with no folder.
    virtual void launchFinderScan(const std::string& folder) = 0;
    // Starts a finder process with a hand-over token ("--finder --preset TOKEN"); true when it
    // started.
    virtual bool launchFinderWithToken(const std::string& token) = 0;
    // PDF of report HTML: the page call `id` is fulfilled with true when the file was written,
    // rejected with false otherwise. replace: an existing file may be overwritten; without it a
    // name taken meanwhile gives the next free "name (N).pdf", which done receives as the path
    // written (empty on failure).
    virtual void renderReportPdfAsync(const std::string& id, const std::string& html, const std::string& path,
                                      bool replace) = 0;
    virtual void renderReportPdfThen(const std::string& html, const std::string& path, bool replace,
                                     std::function<void(bool ok, const std::string& written)> done) = 0;
    // Runs the script in the page; done gets its string result, or empty for anything else.
    virtual void evalStringInPage(const std::string& script, std::function<void(const std::string&)> done) = 0;
    virtual bool prepareUpdater() { return false; }
    virtual bool startUpdateWithUi() { return false; }
};

}  // namespace ddd::app
