#include <string>

#include "ddd/app/analysis/VehicleOpen.h"
#include "ddd/app/settings/SettingsJson.h"
#include "ddd/common/Json.h"
#include "ddd/tacho/Verdict.h"
#include "ddd/tz/Clock.h"
#include "ddd/vehicle/VehicleJson.h"
#include "ddd/common/PageSentences.h"

namespace ddd::app {
namespace {

const char* flag(bool value) { return value ? "true" : "false"; }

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
    out += "}}";
}

}  // namespace

std::string vehicleOpenJson(const OpenedVehicle& opened) {
    const tz::ClockHold hold;
    if (opened.ok && opened.model) {
        std::string view = vehicle::vehicleViewJson(*opened.model, "");
        if (view.empty() || view.back() != '}') return view;
        view.pop_back();
        appendSearchFacts(opened, view);
        return view;
    }
    const std::string& message = opened.message.empty() ? std::string(sentence::kVehicleFileUnreadable)
                                                        : opened.message;
    return "{\"ok\":false,\"kind\":\"vehicle\",\"error\":" + jsonString(message) + "}";
}

std::string vehicleOpenReply(const OpenedVehicle& opened) {
    std::string reply = vehicleOpenJson(opened);
    if (!opened.ok || !opened.verification || reply.empty() || reply.back() != '}') return reply;
    reply.pop_back();
    reply += ",\"verify\":";
    reply += sign::verificationJson(*opened.verification);
    reply += '}';
    return reply;
}

}  // namespace ddd::app
