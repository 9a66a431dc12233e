/*
 * Condenses a rest block and its classification into one evidence record. The overload that takes
 * a timeline finds the matching rest with classifiedRestOf and hands it, or null, to the other
 * overload, which fills the record.
 */
#include "ddd/report/text/RestEvidence.h"

namespace ddd::report {

namespace {

const char* restKindKey(const RestPeriod& rest) {
    // A split rest is reported as such whatever its kind says.
    if (rest.split != 0) return "split_daily";
    switch (rest.kind) {
        case reducedDaily:
            return "reduced_daily";
        case regularDaily:
            return "regular_daily";
        case reducedWeekly:
            return "reduced_weekly";
        case regularWeekly:
            return "regular_weekly";
        default:
            return "";
    }
}

}  // namespace

const RestPeriod* classifiedRestOf(const RestBlock& block, const RuleTimeline& timeline) {
    for (const RestPeriod& rest : timeline.rests) {
        // Both ends must match exactly. The returned pointer refers into the timeline and lasts
        // only as long as its rests stay unchanged.
        if (rest.start == block.start && rest.end == block.end) return &rest;
    }
    return nullptr;
}

RestEvidence makeRestEvidence(const RestBlock& block, std::int64_t beg, std::int64_t end,
                              const RestPeriod* rest, bool classify) {
    RestEvidence evidence;
    evidence.beg = beg;
    evidence.end = end;
    // The block's full length, even where beg and end cover only part of it.
    evidence.whole = block.end - block.start;
    evidence.inferred = block.flags == 1;
    if (rest != nullptr) {
        if (classify) evidence.kind = restKindKey(*rest);
        evidence.assumed = rest->hasOrigin5 != 0;
    }
    return evidence;
}

RestEvidence makeRestEvidence(const RestBlock& block, std::int64_t beg, std::int64_t end,
                              const RuleTimeline& timeline, bool classify) {
    return makeRestEvidence(block, beg, end, classifiedRestOf(block, timeline), classify);
}

}  // namespace ddd::report
