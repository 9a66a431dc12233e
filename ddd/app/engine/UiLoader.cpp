/*
 * Shows the user interface from memory, by pausing the browser's requests and answering them
 * itself. load() parks a page and navigates to the virtual root address; the paused request for
 * that address then collects the page. If the navigation fails before the page was collected, its
 * reply sets the document directly, and if that fails too, a built-in error page appears. Both
 * routes work on one shared state, in which navigationPending tells whether the page is still to
 * be delivered. Parked pages are wiped once they are handed over.
 */
#include "ddd/app/engine/UiLoader.h"

#include <cstdio>
#include <map>

#include "ddd/app/engine/MakerAddresses.h"
#include "ddd/app/engine/JsonScan.h"
#include "ddd/app/engine/Protocol.h"
#include "ddd/common/Json.h"

namespace ddd::app::engine {

// The loader holds this by shared_ptr and the engine's callbacks only by weak_ptr, so an event or
// reply that comes after the loader's end finds nothing and does nothing.
struct UiLoader::State {
    struct File {
        std::string contentType;
        std::string body;  // base64, as the protocol takes it
    };
    std::map<std::string, File> files;  // by address
    // Filled by load() and emptied on delivery. Once it is empty, a further request for the root,
    // such as a reload, gets startPage, which is kept.
    std::string pendingPage;
    std::string startPage;
    bool handlersInstalled = false;
    // Set by load() and cleared by whichever comes first, the root request or the reply to the
    // navigation.
    bool navigationPending = false;

    ~State() { wipe(pendingPage); }
};

namespace {

// A failure without a protocol error code.
constexpr std::uint32_t kGenericFailure = 0x80004005u;

// The order of the cases matters: the root and the known files lie under the same prefix as the
// 404 case, so they must be tested before it.
void serveRequest(Engine& engine, UiLoader::State& state, const std::string& params) {
    const std::string requestId = jsonStringMember(params, "requestId").value_or("");
    // An answer has to name its request, so without an id none can be sent.
    if (requestId.empty()) return;
    const auto request = jsonMember(params, "request");
    const std::string url = request ? jsonStringMember(*request, "url").value_or("") : std::string();
    const std::string idMember = "{\"requestId\":" + jsonString(requestId);
    if (url == kUiRoot) {
        std::string fulfil =
            htmlPageResponse(requestId, state.pendingPage.empty() ? state.startPage : state.pendingPage);
        // Only after the response text holds its own encoded copy of the page.
        wipe(state.pendingPage);
        state.navigationPending = false;
        engine.call("Fetch.fulfillRequest", std::move(fulfil), {}, true, true);
        return;
    }
    if (const auto file = state.files.find(url); file != state.files.end()) {
        // The body was encoded when the file was added, so serving it again costs only the joining
        // of texts.
        engine.call("Fetch.fulfillRequest", idMember + ",\"responseCode\":200,\"responsePhrase\":\"OK\",\"responseHeaders\":[" +
                                                responseHeader("Content-Type", file->second.contentType.c_str()) + "," +
                                                responseHeader("Cache-Control", "no-store") + "],\"body\":\"" +
                                                file->second.body + "\"}");
        return;
    }
    // rfind from position 0 can match only at the start, which makes this a prefix test.
    if (url.rfind(kUiRoot, 0) == 0) {
        engine.call("Fetch.fulfillRequest", idMember + ",\"responseCode\":404,\"responsePhrase\":\"Not Found\","
                                                       "\"responseHeaders\":[" + responseHeader("Cache-Control", "no-store") +
                                                "]}");
        return;
    }
    // Foreign addresses need an answer as well: a paused request waits until it is continued,
    // fulfilled or failed.
    engine.call("Fetch.failRequest", idMember + ",\"errorReason\":\"BlockedByClient\"}");
}

// Sent without a reply handler, so a failure here ends the chain instead of trying yet another
// page.
void showErrorPage(Engine& engine, std::uint32_t code) {
    engine.call("Page.setDocumentContent", "{\"frameId\":" + jsonString(engine.targetId()) +
                                               ",\"html\":" + jsonString(builtinErrorPage(code)) + "}");
}

// Hands the page to the browser without the virtual address.
void handOverDirectly(Engine& engine, std::string& page) {
    std::string params = "{\"frameId\":" + jsonString(engine.targetId()) + ",\"html\":" + jsonString(page) + "}";
    wipe(page);
    engine.call(
        "Page.setDocumentContent", std::move(params),
        [&engine](bool ok, const std::string&, std::int64_t code) {
            // Protocol codes are negative and wrap to 32 bits: -32000 is shown as 0xFFFF8300. Code
            // 0 would tell the user nothing, so the generic one replaces it.
            if (!ok) showErrorPage(engine, code != 0 ? static_cast<std::uint32_t>(code) : kGenericFailure);
        },
        true, true);
}

}  // namespace

std::string builtinErrorPage(std::uint32_t code) {
    char codeText[32];
    std::snprintf(codeText, sizeof codeText, "UI-LOAD 0x%08lX", static_cast<unsigned long>(code));
    const std::string address = kSupportMailAddress;
    return "<!doctype html><html><head><meta charset=\"utf-8\"><title>QUORVELIN DDD</title><style>"
           "body{font:15px/1.5 system-ui,'Segoe UI',sans-serif;margin:12vh auto;max-width:34em;padding:0 24px;"
           "color:#1b1f24}h1{font-size:19px}code{color:#57606a}</style></head><body><h1>QUORVELIN DDD</h1>"
           "<p>Die Oberfläche konnte nicht geladen werden. Bitte schreiben Sie uns an " + address +
           " und nennen Sie den Fehlercode.</p><p>The user interface could not be loaded. Please write to " +
           address + " and include the error code.</p><p><code>" + codeText + "</code></p></body></html>";
}

UiLoader::UiLoader(Engine& engine) : engine_(engine), state_(std::make_shared<State>()) {}

UiLoader::~UiLoader() { wipe(state_->pendingPage); }

void UiLoader::setPage(const std::string& page) { state_->startPage = page; }

void UiLoader::addFile(const std::string& path, const std::string& contentType, std::string_view text) {
    // One leading slash is dropped, so "/a.css" and "a.css" share a key; adding a path again
    // replaces its file.
    state_->files[kUiRoot + path.substr(path.starts_with('/') ? 1 : 0)] = {contentType, base64(text)};
}

// Empties the caller's page on both outcomes. True means that the navigation was sent, not that
// the page is on show.
bool UiLoader::load(std::string& page) {
    if (!engine_.running() || engine_.targetId().empty()) {
        wipe(page);
        return false;
    }
    State& state = *state_;
    // Done once, at the first load. The handler is registered before Fetch.enable, so that no
    // paused request arrives without one.
    if (!state.handlersInstalled) {
        std::weak_ptr<State> weak = state_;
        Engine& engine = engine_;
        engine_.onEvent("Fetch.requestPaused", [weak, &engine](const std::string& params) {
            if (auto shared = weak.lock()) serveRequest(engine, *shared, params);
        });
        // Every request is paused, so nothing reaches the network.
        engine_.call("Fetch.enable", "{\"patterns\":[{\"urlPattern\":\"*\"}]}");
        state.handlersInstalled = true;
    }
    // A page from an earlier load that was never collected is given up here; plain assignment
    // would not be sure to overwrite its bytes.
    wipe(state.pendingPage);
    state.pendingPage = page;
    wipe(page);
    state.navigationPending = true;
    std::weak_ptr<State> weak = state_;
    Engine& engine = engine_;
    engine_.call("Page.navigate", "{\"url\":" + jsonString(kUiRoot) + "}",
                 [weak, &engine](bool ok, const std::string& result, std::int64_t) {
                     auto shared = weak.lock();
                     if (!shared) return;
                     // Page.navigate can succeed as a command and still report a failed navigation
                     // in errorText, so both are checked.
                     const bool failed = !ok || jsonMember(result, "errorText").has_value();
                     // Already cleared means that the root request took the page, and nothing is
                     // left to hand over.
                     if (!shared->navigationPending) return;
                     shared->navigationPending = false;
                     if (!failed || shared->pendingPage.empty()) return;
                     std::string pageText = std::move(shared->pendingPage);
                     // A moved-from string has unspecified content; clearing it makes sure that
                     // the next root request sees no pending page.
                     shared->pendingPage.clear();
                     handOverDirectly(engine, pageText);
                 });
    return true;
}

}  // namespace ddd::app::engine
