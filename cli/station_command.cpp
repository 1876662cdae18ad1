// station: the options of a production station's run; the loop is in station.cpp.

#include <memory>

#include "cli/command_line.h"
#include "cli/gang.h"
#include "cli/gang_keys.h"
#include "cli/station.h"

namespace cli {
namespace {

// A station per device (station --device all: per port, a board on a new port getting its own
// as it is seated), each with the options given here.
nlohmann::json StationGang(const StationRequest& request, const Common& common,
                           const Reporter& reporter) {
    RefuseStandardInput({request.write.configPath, request.write.firmwarePath});
    GangCommand gang{common.arguments, common.device, {}, std::nullopt, common.db};
    if (request.write.serialFrom && !request.write.keepSerial) {
        gang.pool = request.write.serialFrom;
    }
    gang.newPorts = common.device == "all";
    return RunGang(gang, reporter);
}

}  // namespace

void RegisterStationCommand(const Registration& r) {
    struct StationOptions {
        StationRequest request;
        bool once = false;
        int pollMs = 100;
    };
    const auto o = std::make_shared<StationOptions>();
    CLI::App* station = AddCommand(
        r.app, "station",
        "Run a production station: wait for a board, write and verify it with the next serial of "
        "the pool (or its own), record it, show PASS or FAIL, wait for it to be removed, and "
        "again; a summary at the end and on SIGUSR1. The first Ctrl-C lets the unit in progress "
        "finish, a second one stops at once");
    WriteRequest& write = o->request.write;
    station
        ->add_option("--config", write.configPath,
                     "the configuration of this INI file; its serial comes from the pool or the "
                     "board")
        ->required();
    station->add_option("--firmware", write.firmwarePath, "the raw firmware file to write");
    CLI::Option* serialFrom = station->add_option("--serial-from", write.serialFrom,
                                                  "each unit's serial from this pool (--db)");
    CLI::Option* keepSerial = station->add_flag(
        "--keep-serial", write.keepSerial,
        "each unit keeps the serial its board holds (rework); with --serial-from, one that pool "
        "handed out");
    station->add_option("--station", write.station, "the station named in the production log")
        ->required()
        ->check(StationIdValidator());
    CLI::Option* count =
        station->add_option("--count", o->request.count, "stop after this many units")
            ->check(CLI::PositiveNumber);
    CLI::Option* once = station->add_flag("--once", o->once, "stop after one unit");
    count->excludes(once);
    station
        ->add_option("--poll", o->pollMs,
                     "milliseconds between two looks for a board (default 100)")
        ->check(CLI::Range(10, 10000));
    station->add_option("--on-unit", o->request.onUnit,
                        "a command (run by /bin/sh) for the line's own systems after each unit, "
                        "the unit's JSON line on its standard input; its failure is told and "
                        "noted in the unit's row, never changing the unit's result");
    station->callback([r, o, serialFrom, keepSerial] {
        if (serialFrom->count() == 0 && keepSerial->count() == 0) {
            throw CLI::RequiredError("--serial-from or --keep-serial");
        }
        if (o->once) {
            o->request.count = 1;
        }
        o->request.poll = std::chrono::milliseconds(o->pollMs);
        r.chosen = [&common = r.common, o](const Reporter& reporter) {
            if (IsGangChoice(common.device)) {
                return StationGang(o->request, common, reporter);
            }
            return Station(o->request, common);
        };
    });
}

}  // namespace cli
