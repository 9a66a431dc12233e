#include <string>

#include "ddd/app/analysis/VehicleOpen.h"
#include "ddd/app/settings/SettingsJson.h"
#include "ddd/common/Json.h"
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

}  // namespace ddd::app
