// write: the device writes of the three downloads, in the desktop's order (the configuration,
// then the firmware, whatever the configuration write gave), each read back and compared; with
// a serial pool, each unit recorded in the production log.

#include <memory>

#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/device_open.h"
#include "cli/gang.h"
#include "cli/gang_keys.h"
#include "cli/unit_view.h"
#include "cli/write_plan.h"
#include "config/field_rules.h"
#include "platform/device_names.h"

namespace cli {

namespace {

// Each device's program writes its own device; the inputs were read here once, so that a
// refused file ends the gang before any device is touched.
nlohmann::json WriteGang(const WriteRequest& request, const Common& common,
                         const Reporter& reporter) {
    // The gang is built from the command's own arguments, device choice and store; only the serial
    // pool is decided below.
    GangCommand gang{common.arguments, common.device, {}, std::nullopt, common.db};
    // With --keep-serial the pool stays unset even when --serial-from is given too.
    if (request.serialFrom && !request.keepSerial) {
        gang.pool = request.serialFrom;  // each device takes a serial of its own
    }
    return RunGang(gang, reporter);
}

}  // namespace

nlohmann::json Write(const WriteRequest& request, const Common& common, const Reporter& reporter) {
    // A dry run never goes to a gang: it touches no device, so it falls through to the
    // single-device paths below.
    const bool gang = !request.dryRun && IsGangChoice(common.device);
    if (gang) {
        RefuseStandardInput({request.configPath, request.firmwarePath});
    }
    // The plan is made for a gang too, though its bytes go unused there: a refused file or a
    // contradictory request ends the command here, before RunGang starts any device.
    const Plan plan = MakePlan(request, reporter);
    if (gang) {
        return WriteGang(request, common, reporter);
    }
    // A pool or a kept serial hands the request to WriteUnit, dry run or not, with the plan's
    // table not yet sealed.
    if (request.serialFrom || request.keepSerial) {
        return WriteUnit(plan, request, common, reporter);
    }
    // Without a serial, a dry run shows the table sealed as the plan stands and returns only the
    // dry_run marker.
    if (request.dryRun) {
        TellPlan(plan, TableOf(plan, std::nullopt), reporter);
        return {{"dry_run", true}};
    }
    // The device is opened only after the plan was accepted, with the station passed to its
    // locking.
    const OpenedDevice device = OpenDevice(common.device, Locking(common, request.station));
    const std::optional<Failure> failure =
        WriteDevice(*device.session, device.label, TableOf(plan, std::nullopt), plan.image,
                    request.verify, reporter);
    // WriteDevice has already told every write; the first failure is thrown so that it sets the
    // exit code, and a clean run returns an empty result.
    if (failure) {
        throw *failure;
    }
    return {};
}

}  // namespace cli

namespace cli {
namespace {

// The serial of a unit comes from the pool or the device; a --set that says otherwise is a
// contradiction, never quietly overruled.
void RefuseSerialSet(const WriteRequest& write) {
    if (!write.serialFrom && !write.keepSerial) {
        return;
    }
    for (const std::string& set : write.sets) {
        // The key is the text before the first '=', or all of it when there is none: "
        // Serial_Number =X" gives " Serial_Number ", trims to "Serial_Number", lowers to
        // "serial_number" and is refused.
        std::string key = set.substr(0, set.find('='));
        key.erase(0, key.find_first_not_of(" \t"));
        key.erase(key.find_last_not_of(" \t") + 1);
        // Case is ignored as SetField ignores it; tolower goes through unsigned char so bytes
        // above 127 stay defined.
        std::transform(key.begin(), key.end(), key.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (key == "serial_number") {
            throw CLI::ValidationError(
                "--set " + set,
                std::string("the serial comes from ") +
                    (write.keepSerial ? "the device (--keep-serial)" : "the pool (--serial-from)") +
                    ": give no --set serial_number with it");
        }
    }
}

}  // namespace

CLI::Validator StationIdValidator() {
    // CLI11 takes an empty string as acceptance and any other string as the refusal it shows; the
    // second argument is the validator's description.
    return CLI::Validator(
        [](const std::string& id) {
            return platform::ValidStationId(id)
                       ? std::string()
                       : std::string(
                             "a station id is 1 to 64 letters, digits, '.', '-' "
                             "or '_'");
        },
        "STATION");
}

void RegisterWriteCommand(const Registration& r) {
    struct WriteOptions {
        WriteRequest request;
        bool noVerify = false;
    };
    // CLI11 writes the parsed values into these members, and the callback and the stored action
    // read them later, so the shared pointer keeps them alive past registration.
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
    // Only --config is excluded here; --set with --erase-config is refused by MakePlan.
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
    CLI::Option* newSerial = write->add_flag(
        "--new-serial", o->request.newSerial,
        "with --serial-from: give a device that holds a serial this store wrote a fresh one; "
        "its old unit is marked replaced");
    write
        ->add_option("--station", o->request.station,
                     "the station named in the production log (default: the host's name): 1 "
                     "to 64 letters, digits, '.', '-' or '_'")
        ->check(StationIdValidator());
    serialFrom->excludes(erase);
    keepSerial->excludes(erase);
    // --new-serial means something only with a pool, and contradicts keeping the device's serial.
    newSerial->needs(serialFrom);
    newSerial->excludes(keepSerial);
    write->add_flag("--no-verify", o->noVerify, "trust the library's answer; read nothing back");
    write->add_flag("--dry-run", o->request.dryRun,
                    "show the exact bytes that would go to the device and touch no device");
    // Runs once parsing succeeded: refuses a contradicting --set, turns --no-verify into verify,
    // and only stores the action in r.chosen, to run later with a reporter.
    write->callback([r, o] {
        RefuseSerialSet(o->request);
        o->request.verify = !o->noVerify;
        r.chosen = [&common = r.common, o](const Reporter& rep) {
            return Write(o->request, common, rep);
        };
    });
}

}  // namespace cli
