// write: the device writes of the three downloads, in the desktop's order (the configuration,
// then the firmware, whatever the configuration write gave), each read back and compared; with
// a serial pool, each unit recorded in the production log.

#include <memory>

#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/device_open.h"
#include "cli/unit_write.h"
#include "cli/write_plan.h"
#include "config/field_rules.h"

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

namespace cli {

void RegisterWriteCommand(const Registration& r) {
    struct WriteOptions {
        WriteRequest request;
        bool noVerify = false;
    };
    const auto o = std::make_shared<WriteOptions>();
    CLI::App* write = AddCommand(
        r.app, "write",
        "Write the device as the EEPROM Editor's downloads do: the configuration, then the "
        "firmware, each read back and compared unless --no-verify");
    CLI::Option* config =
        write->add_option("--config", o->request.configPath,
                          std::string("the configuration of this INI file") + kStdinNote);
    CLI::Option* erase = write->add_flag("--erase-config", o->request.eraseConfig,
                                         "write 128 bytes of FF: the device becomes unconfigured");
    config->excludes(erase);
    write->add_option("--firmware", o->request.firmwarePath,
                      std::string("the raw firmware file to write") + kStdinNote);
    write->add_option("--set", o->request.sets,
                      "FIELD=VALUE over the INI file's lines, by the same rules; FIELD is an "
                      "INI key: " +
                          config::IniKeyList());
    CLI::Option* serialFrom = write->add_option(
        "--serial-from", o->request.serialFrom,
        "the serial number from this pool (--db), and the unit recorded in the production log");
    CLI::Option* keepSerial = write->add_flag(
        "--keep-serial", o->request.keepSerial,
        "keep the serial number the device holds (rework) and record the unit; with "
        "--serial-from, the serial must be one that pool handed out");
    write->add_option("--station", o->request.station,
                      "the station named in the production log (default: the host's name)");
    serialFrom->excludes(erase);
    keepSerial->excludes(erase);
    write->add_flag("--no-verify", o->noVerify, "trust the library's answer; read nothing back");
    write->add_flag("--dry-run", o->request.dryRun,
                    "show the exact bytes that would go to the device and touch no device");
    write->callback([r, o] {
        o->request.verify = !o->noVerify;
        r.chosen = [&common = r.common, o](const Reporter& rep) {
            return Write(o->request, common, rep);
        };
    });
}

}  // namespace cli
