#include "cli/app.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "cli/commands.h"
#include "cli/exit_code.h"
#include "cli/unit_write.h"

namespace cli {
namespace {

constexpr const char* kExitCodes = R"(Exit status:
  0  done
  1  the command line is wrong
  2  input refused: an INI file, a field, a firmware file, a pool or a serial
  3  no device, or the device library can't be used
  4  the library reported a failure (its status is in the message)
  5  verify found a difference between what was written and what was read back
  6  not verified: the library can't read back, and --no-verify was not given
  7  an output file can't be written
  8  the production store can't be used or is not there, or the pool is exhausted)";

constexpr const char* kStdin = "; - reads standard input";

// Where the parsed command line is kept until the command runs.
struct Arguments {
    Common common;
    std::string config;
    std::string raw;
    std::string output = "-";
    bool hex = false;
    bool erased = false;
    std::optional<std::string> romConfig;
    WriteRequest write;
    bool noVerify = false;
    ReadConfigRequest readConfig;
    std::optional<std::string> firmwareOutput;
    std::string address;
    std::string value;
    std::optional<std::string> length;
    production::PoolDefinition pool;
    LogRequest log;
    std::string importPath;
};

// The command chosen on the command line, run once the whole line is parsed.
using Command = std::function<nlohmann::json(const Reporter&)>;

CLI::App* AddCommand(CLI::App& parent, const char* name, const char* description) {
    CLI::App* command = parent.add_subcommand(name, description);
    command->fallthrough();  // --json, --quiet and --device may follow the command too
    return command;
}

void AddCheckAndTable(CLI::App& app, Arguments& a, Command& chosen) {
    CLI::App* check = AddCommand(app, "check",
                                 "Load CONFIG.ini by the EEPROM Editor's Load rules, commit it as "
                                 "its form would be, and print the identity it gives");
    check->add_option("CONFIG.ini", a.config, std::string("the INI file") + kStdin)->required();
    check->callback([&] { chosen = [&](const Reporter& r) { return Check(a.config, r); }; });

    CLI::App* table =
        AddCommand(app, "table", "The sealed 128-byte configuration table of CONFIG.ini");
    table->add_option("CONFIG.ini", a.config, std::string("the INI file") + kStdin)->required();
    table->add_option("-o,--output", a.output, "where to write it (default -: standard output)");
    table->add_flag("--hex", a.hex, "an annotated dump (offset, bytes, field) instead");
    table->callback(
        [&] { chosen = [&](const Reporter& r) { return Table(a.config, a.output, a.hex, r); }; });
}

void AddImageAndRom(CLI::App& app, Arguments& a, Command& chosen) {
    CLI::App* image = AddCommand(app, "image",
                                 "The firmware image of RAW (at most 65535 bytes): its length, "
                                 "low byte first, the raw bytes, 5A and their 8-bit sum");
    image->add_option("RAW", a.raw, std::string("the raw firmware file") + kStdin)->required();
    image->add_option("-o,--output", a.output, "where to write it (default -: standard output)");
    image->callback([&] { chosen = [&](const Reporter& r) { return Image(a.raw, a.output, r); }; });

    CLI::App* rom = AddCommand(
        app, "rom", "A ROM image file: a 128-byte table, then the firmware image of RAW");
    CLI::Option* config =
        rom->add_option("--config", a.romConfig, "the table committed from this INI file");
    CLI::Option* erased = rom->add_flag("--erased", a.erased, "128 bytes of FF: unconfigured");
    config->excludes(erased);
    rom->add_option("RAW", a.raw, std::string("the raw firmware file") + kStdin)->required();
    rom->add_option("-o,--output", a.output, "the ROM image file to write")->required();
    rom->callback([&, config, erased] {
        if (config->count() + erased->count() == 0) {
            throw CLI::ValidationError("rom", "give --config CONFIG.ini or --erased");
        }
        chosen = [&](const Reporter& r) { return Rom(a.romConfig, a.raw, a.output, r); };
    });
}

// A station id names the station in the log: the rule of pool names, so that no id can forge a
// row or reach a terminal as a control sequence.
CLI::Validator StationId() {
    return CLI::Validator(
        [](const std::string& id) {
            const bool allowed =
                !id.empty() && id.size() <= 64 &&
                std::all_of(id.begin(), id.end(), [](unsigned char c) {
                    return std::isalnum(c) != 0 || c == '.' || c == '-' || c == '_';
                });
            return allowed ? std::string()
                           : std::string(
                                 "a station id is 1 to 64 letters, digits, '.', '-' "
                                 "or '_'");
        },
        "STATION");
}

// The serial of a unit comes from the pool or the device; a --set that says otherwise is a
// contradiction, never quietly overruled.
void RefuseSerialSet(const WriteRequest& write) {
    if (!write.serialFrom && !write.keepSerial) {
        return;
    }
    for (const std::string& set : write.sets) {
        std::string key = set.substr(0, set.find('='));
        key.erase(0, key.find_first_not_of(" \t"));
        key.erase(key.find_last_not_of(" \t") + 1);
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

void AddWrite(CLI::App& app, Arguments& a, Command& chosen) {
    CLI::App* write = AddCommand(
        app, "write",
        "Write the device as the EEPROM Editor's downloads do: the configuration, then the "
        "firmware, each read back and compared unless --no-verify");
    CLI::Option* config = write->add_option(
        "--config", a.write.configPath, std::string("the configuration of this INI file") + kStdin);
    CLI::Option* erase = write->add_flag("--erase-config", a.write.eraseConfig,
                                         "write 128 bytes of FF: the device becomes unconfigured");
    config->excludes(erase);
    write->add_option("--firmware", a.write.firmwarePath,
                      std::string("the raw firmware file to write") + kStdin);
    write->add_option("--set", a.write.sets,
                      "FIELD=VALUE over the INI file's lines, by the same rules; FIELD is an "
                      "INI key: vendor_id, product_id, device_revision, serial_number, "
                      "manufacturer_string, product_string, highest_speed, language_id, "
                      "power_mode");
    CLI::Option* serialFrom = write->add_option(
        "--serial-from", a.write.serialFrom,
        "the serial number from this pool (--db), and the unit recorded in the production log");
    CLI::Option* keepSerial = write->add_flag(
        "--keep-serial", a.write.keepSerial,
        "keep the serial number the device holds (rework) and record the unit; with "
        "--serial-from, the serial must be one that pool handed out");
    CLI::Option* newSerial = write->add_flag(
        "--new-serial", a.write.newSerial,
        "with --serial-from: give a device that holds a serial this store wrote a fresh one; "
        "its old unit is marked replaced");
    write
        ->add_option("--station", a.write.station,
                     "the station named in the production log (default: the host's name): 1 "
                     "to 64 letters, digits, '.', '-' or '_'")
        ->check(StationId());
    serialFrom->excludes(erase);
    keepSerial->excludes(erase);
    newSerial->needs(serialFrom);
    newSerial->excludes(keepSerial);
    write->add_flag("--no-verify", a.noVerify, "trust the library's answer; read nothing back");
    write->add_flag("--dry-run", a.write.dryRun,
                    "show the exact bytes that would go to the device and touch no device");
    write->callback([&] {
        RefuseSerialSet(a.write);
        a.write.verify = !a.noVerify;
        chosen = [&](const Reporter& r) { return Write(a.write, a.common, r); };
    });
}

void AddRead(CLI::App& app, Arguments& a, Command& chosen) {
    CLI::App* read = AddCommand(app, "read", "Read the device back");
    read->require_subcommand(1);
    CLI::App* config = AddCommand(*read, "config",
                                  "The configuration EEPROM, decoded field by field; --ini makes "
                                  "it an INI file that check accepts and that gives the same "
                                  "table");
    config->add_option("--ini", a.readConfig.ini, "write it as an INI file (- standard output)");
    config->add_flag("--hex", a.readConfig.hex, "show an annotated dump instead of the fields");
    config->add_option("-o,--output", a.readConfig.output,
                       "write the 128 bytes (- standard output)");
    config->callback(
        [&] { chosen = [&](const Reporter& r) { return ReadConfig(a.readConfig, a.common, r); }; });
    CLI::App* firmware = AddCommand(*read, "firmware",
                                    "The firmware EEPROM's image: its length, sum, SHA-256 and "
                                    "whether it is intact");
    firmware->add_option("-o,--output", a.firmwareOutput, "write the image (- standard output)");
    firmware->callback([&] {
        chosen = [&](const Reporter& r) { return ReadFirmware(a.firmwareOutput, a.common, r); };
    });
}

void AddServices(CLI::App& app, Arguments& a, Command& chosen) {
    CLI::App* version =
        AddCommand(app, "version", "The six firmware version bytes (registers 07F0 to 07F5)");
    version->callback([&] { chosen = [&](const Reporter& r) { return Version(a.common, r); }; });

    CLI::App* reg = AddCommand(app, "reg", "Read or write registers; numbers in hexadecimal");
    reg->require_subcommand(1);
    CLI::App* regRead = AddCommand(*reg, "read", "Read LEN registers (default 1) from ADDR on");
    regRead->add_option("ADDR", a.address, "the first address, 0 to FFFF")->required();
    regRead->add_option("LEN", a.length, "how many, 0 to FFFF");
    regRead->callback([&] {
        chosen = [&](const Reporter& r) { return RegisterRead(a.address, a.length, a.common, r); };
    });
    CLI::App* regWrite = AddCommand(*reg, "write", "Write the byte VALUE to the register ADDR");
    regWrite->add_option("ADDR", a.address, "the address, 0 to FFFF")->required();
    regWrite->add_option("VALUE", a.value, "the byte, 0 to FF")->required();
    regWrite->callback([&] {
        chosen = [&](const Reporter& r) { return RegisterWrite(a.address, a.value, a.common, r); };
    });

    CLI::App* devices = AddCommand(app, "devices",
                                   "The attached devices the library lists, each with the "
                                   "identity its configuration EEPROM holds");
    devices->callback([&] { chosen = [](const Reporter& r) { return Devices(r); }; });
}

void AddProduction(CLI::App& app, Arguments& a, Command& chosen) {
    CLI::App* pool = AddCommand(app, "pool", "Serial number pools in the production store (--db)");
    pool->require_subcommand(1);
    CLI::App* create = AddCommand(*pool, "create",
                                  "A pool: serial = PREFIX + a counter from FIRST to LAST, "
                                  "upper-case hexadecimal, 12 to 20 digits in all, the counter "
                                  "as wide as LAST is written");
    create->add_option("NAME", a.pool.name, "the pool's name")->required();
    create->add_option("--prefix", a.pool.prefix, "hexadecimal digits before the counter");
    create->add_option("--first", a.pool.first, "the counter's first value (hexadecimal)")
        ->required();
    create->add_option("--last", a.pool.last, "the counter's last value (hexadecimal)")->required();
    create->callback(
        [&] { chosen = [&](const Reporter& r) { return PoolCreate(a.pool, a.common, r); }; });
    CLI::App* imported = AddCommand(*pool, "import",
                                    "A pool whose serials come from a list, one per line, handed "
                                    "out in its order; the whole list is refused when a line is "
                                    "not a serial of 12 to 20 hexadecimal digits, repeats, or is "
                                    "in another pool or a unit already");
    imported->add_option("NAME", a.pool.name, "the pool's name")->required();
    imported->add_option("FILE", a.importPath, std::string("the list") + kStdin)->required();
    imported->callback([&] {
        chosen = [&](const Reporter& r) {
            return PoolImport(a.pool.name, a.importPath, a.common, r);
        };
    });
    CLI::App* list = AddCommand(*pool, "list", "Every pool, with its next serial");
    list->callback([&] { chosen = [&](const Reporter& r) { return PoolList(a.common, r); }; });
    CLI::App* show = AddCommand(*pool, "show",
                                "A pool: size, next serial, remaining, written, failed, "
                                "abandoned, in progress, reworked, replaced");
    show->add_option("NAME", a.pool.name, "the pool's name")->required();
    show->callback(
        [&] { chosen = [&](const Reporter& r) { return PoolShow(a.pool.name, a.common, r); }; });

    CLI::App* log = AddCommand(app, "log",
                               "The production log (--db), one row per unit: time, station, "
                               "pool, serial, identity written, firmware SHA-256, the device's "
                               "previous table, result, first mismatch, duration, verified, "
                               "reason code, device key, tool version");
    log->add_option("--pool", a.log.filter.pool, "only this pool's units");
    log->add_option("--since", a.log.filter.since,
                    "only units from this UTC time on: 2026-12-12, 2026-12-12T20:14, ...");
    log->add_flag("--csv", a.log.csv, "comma-separated values (RFC 4180), a header line first");
    CLI::Option* summary = log->add_flag(
        "--summary", a.log.summary,
        "per group: units written, failed, abandoned, reworked, the yield, and the median and "
        "95th percentile duration");
    log->add_option("--by", a.log.by, "what --summary groups by (default station)")
        ->check(CLI::IsMember({"station", "pool", "day", "hour", "reason"}))
        ->needs(summary);
    log->callback([&] { chosen = [&](const Reporter& r) { return Log(a.log, a.common, r); }; });
}

bool AskedForJson(int argc, char** argv) {
    return std::any_of(argv + 1, argv + argc,
                       [](const char* word) { return std::string_view(word) == "--json"; });
}

}  // namespace

int Run(int argc, char** argv) {
    CLI::App app(
        "The EEPROM Editor's operations for scripts and production stations: check "
        "and build configuration tables and firmware images, write and verify a device, "
        "read it back, its firmware version and its registers.",
        "morlind-cli");
    app.footer(kExitCodes);
    app.require_subcommand(1);
    Arguments a;
    app.set_version_flag("--version", "morlind-cli " + ToolVersion(),
                         "the program's version; no device or store is touched");
    app.add_flag("--json", a.common.json,
                 "JSON Lines on standard output: one object per event, the result last");
    app.add_flag("-q,--quiet", a.common.quiet, "nothing on standard output but what is asked for");
    app.add_option("--device", a.common.device, "which attached device, from 1 (default 1)")
        ->check(CLI::Range(1, 16));
    app.add_option("--db", a.common.db,
                   "the production store: a SQLite file (default "
                   "$XDG_DATA_HOME/morlind/production.db) or a PostgreSQL connection string; "
                   "passwords only from libpq's password file or PGPASSWORD");
    Command chosen;
    AddCheckAndTable(app, a, chosen);
    AddImageAndRom(app, a, chosen);
    AddWrite(app, a, chosen);
    AddRead(app, a, chosen);
    AddServices(app, a, chosen);
    AddProduction(app, a, chosen);
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForVersion& version) {
        return app.exit(version);
    } catch (const CLI::CallForHelp& help) {
        return app.exit(help);
    } catch (const CLI::CallForAllHelp& help) {
        return app.exit(help);
    } catch (const CLI::ParseError& error) {
        return Reporter(AskedForJson(argc, argv), false).Finish(ExitCode::Usage, error.what());
    }
    const Reporter reporter(a.common.json, a.common.quiet);
    try {
        const nlohmann::json result = chosen(reporter);
        return reporter.Finish(ExitCode::Done, "",
                               result.is_object() ? result : nlohmann::json::object());
    } catch (const Failure& failure) {
        return reporter.Finish(failure.Code(), failure.what(), failure.Result());
    }
}

}  // namespace cli
