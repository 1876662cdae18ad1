/*
 * Builds morlind-cli's command line with CLI11 and runs it. Run adds the options every command
 * shares, then lets each Register function add its commands; whichever command the line names sets
 * `chosen`, which runs after the whole line has parsed. A parse error is reported through a
 * Reporter as exit 1, and it names an unknown command word when there is one. Otherwise every run
 * ends in Reporter::Finish, with Done and the command's result or with a Failure's code, message
 * and result.
 */
#include "cli/app.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <optional>
#include <string>
#include <string_view>

#include "cli/command_help.h"
#include "cli/command_line.h"
#include "cli/device_open.h"
#include "cli/exit_code.h"
#include "cli/gang_keys.h"
#include "cli/reporter.h"

namespace cli {
namespace {

constexpr const char* kExitCodes = R"(Exit status:
  0  done
  1  the command line is wrong
  2  input refused: an INI file, a field, a firmware file, a pool or a serial
  3  no device, or the device library can't be used
  4  the library reported a failure (its status is in the message)
  5  what the device holds differs from what was written or expected
  6  not verified: the library can't read back (write without --no-verify, verify)
  7  an output file can't be written
  8  the production store can't be used or is not there, or the pool is exhausted
  130  station: stopped at once by a second Ctrl-C with a unit in its write)";

// Reads the raw words because a failed parse leaves common.json unset; argv[0] is skipped.
bool AskedForJson(int argc, char** argv) {
    return std::any_of(argv + 1, argv + argc,
                       [](const char* word) { return std::string_view(word) == "--json"; });
}

// The first command word of the line that names no command where one is expected ("frob" in
// "morlind-cli frob", "read frob"), with what would be one; nothing when every word is known.
std::optional<std::string> UnknownCommand(const CLI::App& app, int argc, char** argv) {
    const CLI::App* current = &app;
    // Walks the subcommand tree one command word at a time, so "read frob" reports frob together
    // with read's own commands.
    for (int i = 1; i < argc; ++i) {
        const std::string_view word = argv[i];
        if (word.starts_with("-")) {
            // These program options take their value as the next word, so that word is skipped and
            // not taken for a command (the value in "--db x").
            i += (word == "--device" || word == "--db" || word == "--ini-encoding") ? 1 : 0;
            continue;
        }
        const auto commands = current->get_subcommands([](const CLI::App*) { return true; });
        // A command with no subcommands takes its own positional words, so nothing after it is
        // checked.
        if (commands.empty()) {
            return std::nullopt;  // the words of a command itself
        }
        // check_name lets CLI11 match the word against the command's name as it stands.
        const auto named = current->get_subcommands(
            [&](const CLI::App* command) { return command->check_name(std::string(word)); });
        // Builds the list of the level's command names, e.g. "unknown command frob (the commands
        // here: config, firmware)".
        if (named.empty()) {
            std::string known;
            for (const CLI::App* command : commands) {
                known += (known.empty() ? "" : ", ") + command->get_name();
            }
            return "unknown command " + std::string(word) + " (the commands here: " + known + ")";
        }
        current = named.front();
    }
    return std::nullopt;
}

void AddCommonOptions(CLI::App& app, Common& common) {
    app.set_version_flag("--version", "morlind-cli " + ToolVersion(),
                         "the program's version; no device or store is touched");
    app.add_flag("--json", common.json,
                 "JSON Lines on standard output: one object per event, the result last");
    app.add_flag("-q,--quiet", common.quiet, "nothing on standard output but what is asked for");
    app.add_flag("--strict", common.strict,
                 "refuse (exit 2) an INI file or --set value that gives a warning");
    // The check below limits the value to the two names in any letter case, so lowering it and
    // testing for utf-8 is enough; every other accepted value is latin1.
    app.add_option_function<std::string>(
           "--ini-encoding",
           [&common](const std::string& name) {
               // The check below lets any letter case through; it says no more than this.
               common.iniEncoding = CLI::detail::to_lower(name) == "utf-8"
                                        ? programming::IniEncoding::Utf8
                                        : programming::IniEncoding::Latin1;
           },
           "how INI files store their characters: latin1 (default), one byte each, as the "
           "desktop program reads and writes them, or utf-8")
        ->check(CLI::IsMember({"latin1", "utf-8"}, CLI::ignore_case))
        ->type_name("latin1|utf-8");
    app.add_option("--device", common.device,
                   "which attached device: its key as `devices` lists it (a port such as 1-2, "
                   "which stays with the board), or its place from 1 (default 1); all, or "
                   "KEY,KEY,...: write, verify, read config or station on each at once")
        ->check(CLI::Validator(
            [](const std::string& text) {
                // An empty string tells CLI11 the value is accepted: gang forms (all, KEY,KEY,...)
                // pass here, and any other value gets CheckDeviceChoice's verdict, which is an
                // error text or empty.
                return IsGangChoice(text) ? std::string() : CheckDeviceChoice(text);
            },
            "KEY|N|all|KEY,KEY,..."));
    app.add_option("--wait-device", common.waitDevice,
                   "when another program holds the device, wait up to SECONDS for it "
                   "(default 0: exit 3 at once)")
        ->check(CLI::Range(0.0, 86400.0));
    app.add_option("--db", common.db,
                   "the production store: a SQLite file (default "
                   "$XDG_DATA_HOME/morlind/production.db) or a PostgreSQL connection string; "
                   "passwords only from libpq's password file or PGPASSWORD");
}

}  // namespace

CLI::App* AddCommand(CLI::App& parent, const char* name, const char* description) {
    CLI::App* command = parent.add_subcommand(name, description);
    // Options a subcommand doesn't know pass to its parent, so the program's options still parse
    // when they come after the command.
    command->fallthrough();  // --json, --quiet and --device may follow the command too
    return command;
}

int Run(int argc, char** argv) {
    CLI::App app(
        "The EEPROM Editor's operations for scripts and production stations: check "
        "and build configuration tables and firmware images, write and verify a device, "
        "read it back, its firmware version and its registers.",
        "morlind-cli");
    app.footer(kExitCodes);
    // Subcommands take the parent's formatter when they are created, so this has to come before
    // any Register call.
    app.formatter(MakeCommandHelpFormatter());  // before the commands: each takes it over
    // A line that names no command is a parse error.
    app.require_subcommand(1);
    Common common;
    // Keeps the whole line, program name included, for the commands.
    common.arguments.assign(argv, argv + argc);
    AddCommonOptions(app, common);
    Command chosen;
    const Registration registration{app, common, chosen};
    RegisterFileCommands(registration);
    RegisterWriteCommand(registration);
    RegisterVerifyCommand(registration);
    RegisterDeviceCommands(registration);
    RegisterProductionCommands(registration);
#ifdef MORLIND_STATION
    RegisterStationCommand(registration);
#endif
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForVersion& version) {
        return app.exit(version);
    } catch (const CLI::CallForHelp& help) {
        return app.exit(help);
    } catch (const CLI::CallForAllHelp& help) {
        return app.exit(help);
    } catch (const CLI::ParseError& error) {
        const std::optional<std::string> unknown = UnknownCommand(app, argc, argv);
        // quiet is false here, so the usage message is always shown; JSON is used only if --json
        // appears anywhere on the line.
        return Reporter(AskedForJson(argc, argv), false)
            .Finish(ExitCode::Usage, unknown ? *unknown : std::string(error.what()));
    }
    const Reporter reporter(common.json, common.quiet, common.strict, common.iniEncoding);
    try {
        reporter.Start();
        const nlohmann::json result = chosen(reporter);
        // A command that returns anything but an object, such as null, gives an empty object as
        // the result.
        return reporter.Finish(ExitCode::Done, "",
                               result.is_object() ? result : nlohmann::json::object());
    } catch (const Failure& failure) {
        return reporter.Finish(failure.Code(), failure.what(), failure.Result());
    }
}

}  // namespace cli
