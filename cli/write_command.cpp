// write: the device writes of the three downloads, in the desktop's order (the configuration,
// then the firmware, whatever the configuration write gave), each read back and compared; with
// a serial pool, each unit recorded in the production log.

#include "cli/commands.h"
#include "cli/device_open.h"
#include "cli/unit_write.h"
#include "cli/write_plan.h"

namespace cli {

nlohmann::json Write(const WriteRequest& request, const Common& common, const Reporter& reporter) {
    const Plan plan = MakePlan(request);
    if (request.serialFrom || request.keepSerial) {
        return WriteUnit(plan, request, common, reporter);
    }
    if (request.dryRun) {
        TellPlan(plan, TableOf(plan, std::nullopt), reporter);
        return {{"dry_run", true}};
    }
    const auto session = OpenDevice(common.device);
    const WriteResults results = WriteDevice(*session, TableOf(plan, std::nullopt), plan.image,
                                             request.verify, common, reporter);
    if (results.failure) {
        throw *results.failure;
    }
    return {};
}

}  // namespace cli
