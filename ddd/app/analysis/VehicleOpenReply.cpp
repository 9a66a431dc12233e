/*
 * Turns the result of a vehicle open into the JSON text the page receives. Members are added by
 * splicing: the closing brace of a finished object is taken off, text starting with a comma is
 * appended and the brace is put back. On success the vehicle view comes first, then the search
 * facts, then the verdict of the downloads when there is one. Without a usable model the reply is
 * a small error object instead.
 */
#include <string>

#include "ddd/app/analysis/VehicleOpen.h"
#include "ddd/app/settings/SettingsJson.h"
#include "ddd/common/Json.h"
#include "ddd/report/model/SourceFacts.h"
#include "ddd/tacho/Verdict.h"
#include "ddd/tz/Clock.h"
#include "ddd/vehicle/VehicleJson.h"
#include "ddd/common/PageSentences.h"

namespace ddd::app {
namespace {

const char* flag(bool value) { return value ? "true" : "false"; }

// The downloads analysed that the page names with their check's verdict, as the driver view's
// "sourceFiles" name them: "unchecked" holds the verdict of one that could not be checked.
void appendNamedSources(const OpenedVehicle& opened, std::string& out) {
    // With no named sources the member is left out altogether, so the page must allow for its
    // absence rather than expect an empty array.
    if (!opened.model || opened.model->namedSources.empty()) return;
    out += ",\"sourceFiles\":[";
    bool first = true;
    for (const report::SourceFile& source : opened.model->namedSources) {
        if (!first) out += ',';
        first = false;
        out += "{\"name\":";
        out += jsonString(source.name);
        out += ",\"state\":";
        out += jsonString(report::sourceStateKey(source.state));
        if (!source.unchecked.empty()) {
            out += ",\"unchecked\":";
            out += jsonString(source.unchecked);
        }
        out += '}';
    }
    out += ']';
}

// Expects `out` to be an object without its closing brace and with at least one member, because
// the text starts with a comma.
void appendSearchFacts(const OpenedVehicle& opened, std::string& out) {
    out += ",\"search\":{\"cancelled\":";
    out += flag(opened.cancelled);
    out += ",\"cutShort\":";
    out += flag(opened.cutShort);
    out += ",\"cutShortAt\":";
    out += jsonString(opened.cutShortAt);
    out += ",\"foldersUnreadable\":";
    out += std::to_string(opened.foldersUnreadable);
    out += ",\"unreadableFolders\":";
    out += jsonStringArray(opened.unreadableFolders);
    out += ",\"foldersForeign\":";
    out += std::to_string(opened.foldersForeign);
    out += ",\"filesUnreadable\":";
    out += std::to_string(opened.filesUnreadable);
    out += ",\"unreadableFiles\":";
    out += jsonStringArray(opened.unreadableFiles);
    if (!opened.setAside.empty()) {
        out += ",\"setAside\":[";
        for (std::size_t i = 0; i < opened.setAside.size(); ++i) {
            if (i != 0) out += ',';
            const std::string& path = opened.setAside[i].path;
            // The name is what follows the last slash: "/a/b.ddd" gives "b.ddd", and a path
            // without a slash is its own name.
            const std::size_t slash = path.rfind('/');
            out += "{\"name\":";
            out += jsonString(slash == std::string::npos ? path : path.substr(slash + 1));
            out += ",\"path\":";
            out += jsonString(path);
            out += ",\"reason\":";
            out += jsonString(opened.setAside[i].reason);
            out += '}';
        }
        out += ']';
    }
    appendNamedSources(opened, out);
    // The first brace closes "search", which makes "sourceFiles" a member of it; the second
    // replaces the one vehicleOpenJson took off the view.
    out += "}}";
}

}  // namespace

std::string vehicleOpenJson(const OpenedVehicle& opened) {
    // Held until this function returns, so the whole view is built under it; the verdict that
    // vehicleOpenReply adds comes after its release.
    const tz::ClockHold hold;
    if (opened.ok && opened.model) {
        std::string view = vehicle::vehicleViewJson(*opened.model, "");
        if (view.empty() || view.back() != '}') return view;
        view.pop_back();
        appendSearchFacts(opened, view);
        return view;
    }
    // One arm is a temporary, so the conditional yields a new string in both cases, and the const
    // reference keeps it alive to the end of the function.
    const std::string& message = opened.message.empty() ? std::string(sentence::kVehicleFileUnreadable)
                                                        : opened.message;
    return "{\"ok\":false,\"kind\":\"vehicle\",\"error\":" + jsonString(message) + "}";
}

std::string vehicleOpenReply(const OpenedVehicle& opened) {
    std::string reply = vehicleOpenJson(opened);
    // The error object ends in a brace too, so the brace test alone could not tell it from a view.
    if (!opened.ok || !opened.verification || reply.empty() || reply.back() != '}') return reply;
    reply.pop_back();
    reply += ",\"verify\":";
    reply += sign::verificationJson(*opened.verification);
    reply += '}';
    return reply;
}

}  // namespace ddd::app
