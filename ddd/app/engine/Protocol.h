#pragma once

// The messages of the browser's DevTools protocol and the calls that pages post through the
// binding, as plain values.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ddd::app::engine {

// The command line every browser of the program starts with: DevTools over the pipe, the given
// private profile, none of the browser's own background services or first-run pages, and its
// features: the program's and the caller's `features` in one switch (the browser takes only the
// last --enable-features it is given). No switch the browser warns a user about.
std::vector<std::string> pipeBrowserArguments(const std::string& program, const std::string& profile,
                                              const std::vector<std::string>& features = {});

// The environment entry that sets the language of the browser's own texts (the messages of
// form fields, its menus) for a page language code such as "de-CH": the browser reads its
// language from LANGUAGE at its start, not from a switch, on Linux. A language the browser has
// no texts of falls back to a neighbour it has, else English.
std::string browserLanguageEntry(const std::string& pageLanguage);

// One message from the browser: a reply (id set, with result or error) or an event (method).
struct DevToolsMessage {
    std::optional<std::int64_t> id;
    std::string method;     // events only
    std::string sessionId;  // empty for browser-level messages
    std::string params;     // raw JSON of an event's params ("{}" when absent)
    std::string result;     // raw JSON of a reply's result ("{}" when absent)
    bool failed = false;    // the reply carries an error
    std::int64_t errorCode = 0;
    std::string errorMessage;
};

// Reads one message; none when the text is not one JSON object of the protocol's shape (an
// integer id or a string method; objects where objects belong).
std::optional<DevToolsMessage> readDevToolsMessage(std::string_view text);

// One call a page posted: {"id":"..","method":"..","params":[..]} as the page's serialiser
// wrote it. `params` is the raw array text, unchanged.
struct PageCall {
    std::string id;
    std::string method;
    std::string params;
};

// Splits the payload of a binding call; none when it is not such an object (id and method
// strings, params an array).
std::optional<PageCall> splitPayload(std::string_view payload);

// The command text {"id":N,"method":"..","params":{..},"sessionId":".."}; `params` must be a
// JSON object text, the session is left out when empty.
std::string commandText(std::int64_t id, std::string_view method, std::string_view params,
                        std::string_view sessionId);

// Overwrites the text's bytes with zeros and empties it, so page texts do not linger in memory.
void wipe(std::string& text) noexcept;

// Standard base64 of the bytes.
std::string base64(std::string_view bytes);
// The length of the base64 of that many bytes.
std::size_t base64Size(std::size_t bytes);
// Appends the base64 of the bytes to out.
void appendBase64(std::string& out, std::string_view bytes);
// The bytes of standard base64 text (padding optional); none when any other character appears
// or the length cannot be one of base64.
std::optional<std::string> decodeBase64(std::string_view text);

// One response header of Fetch.fulfillRequest, {"name":"..","value":".."}; name and value are the
// program's own texts, written as they stand.
std::string responseHeader(const char* name, const char* value);
// The parameters of a Fetch.fulfillRequest that answers the request `requestId` with an HTML page
// the browser keeps in no cache. Built in one buffer of its final size, so that no copy of the page
// is left behind in memory given back while the text grows.
std::string htmlPageResponse(std::string_view requestId, std::string_view page);

}  // namespace ddd::app::engine
