#include "ddd/walk/Summary.h"

namespace ddd::app {

std::optional<walk::WalkError> primaryRoot(const walk::Summary& summary) {
    if (summary.firstCutShort) return summary.firstCutShort;
    for (const auto& root : summary.roots) {
        if (root.relation == walk::RootRelation::duplicate) continue;
        if (root.status != walk::RootStatus::unreadable) continue;
        walk::WalkError place;
        place.path = root.path;
        place.systemCode = static_cast<std::int32_t>(root.systemCode);
        return place;
    }
    return std::nullopt;
}

}  // namespace ddd::app
