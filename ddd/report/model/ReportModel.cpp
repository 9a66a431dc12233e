#include "ddd/report/model/ReportModel.h"

#include <utility>

namespace ddd::report {

void ReportModel::applyCounting(bool law) {
    if (ruleSet != RuleSet::eu) return;
    if (law) {
        commonFindings.clear();
    } else {
        legalViolations.clear();
        violationDetails.clear();
        averagingWindows.clear();
    }
}

NightOptions nightBlockOf(const ReportModel& model) {
    NightOptions block;
    block.country = model.nightCountry;
    block.region = model.nightRegion;
    block.employment = model.nightEmployment;
    block.transport = model.nightTransport;
    if (model.nightBlockStart) block.blockStart = static_cast<std::int32_t>(*model.nightBlockStart);
    block.blockMinutes = model.nightBlockMinutes;
    block.driverListed = model.driverListed;
    if (model.nightAgreedStart)
        block.agreedStart = static_cast<std::int32_t>(*model.nightAgreedStart);
    block.agreedMinutes = model.nightAgreedMinutes;
    block.agreedTrigger = model.nightAgreedTrigger;
    block.agreedLimit = model.nightAgreedLimit;
    return block;
}

ReportModel failedModel(std::string error) {
    ReportModel model;
    model.ok = false;
    model.error = std::move(error);
    return model;
}

}  // namespace ddd::report
