/*
 * Replaces CLI11's usage line and footer in each command's help. kCommands gives each command's
 * path, its synopsis and a bit mask of the groups of program options it accepts after its name.
 * make_usage prints the synopsis, and make_footer lists the program options whose group is in the
 * mask; the program's own help keeps its default footer, the exit table. Commands missing from
 * kCommands get CLI11's usage line and a footer listing no options.
 */
#include "cli/command_help.h"

#include <array>
#include <string_view>
#include <utility>
#include <vector>

namespace cli {
namespace {

// Which of the program's options a command takes after its name too (they fall through to the
// program), grouped by what they are about.
enum Globals : unsigned {
    kOutput = 1,  // --json, --quiet: every command
    kInput = 2,   // --strict: commands that load an INI file or --set values
    kDevice = 4,  // --device, --wait-device: commands that open a device
    kStore = 8,   // --db: commands that use the production store
};

struct CommandHelp {
    std::string_view path;      // the command's words after the program's name
    std::string_view synopsis;  // its usage line after "morlind-cli "
    // A mask of Globals: e.g. pool list's kOutput | kStore lists --json, --quiet and --db.
    unsigned globals;
};

// The synopses are those of the manual page's tag lines, word for word: a test compares them.
constexpr std::array kCommands{
    CommandHelp{"check", "check CONFIG.ini", kOutput | kInput},
    CommandHelp{"table", "table CONFIG.ini [-o FILE] [--hex]", kOutput | kInput},
    CommandHelp{"image", "image RAW [-o FILE]", kOutput},
    CommandHelp{"rom", "rom (--config CONFIG.ini | --erased) RAW -o FILE", kOutput | kInput},
    CommandHelp{"write",
                "write [--config CONFIG.ini | --erase-config] [--firmware RAW] "
                "[--set FIELD=VALUE]... [--serial-from POOL] [--keep-serial | --new-serial] "
                "[--station ID] [--no-verify] [--dry-run]",
                kOutput | kInput | kDevice | kStore},
    CommandHelp{"verify",
                "verify [--config CONFIG.ini [--set FIELD=VALUE]... | --table FILE] "
                "[--firmware RAW | --image FILE] [--ignore FIELD]...",
                kOutput | kInput | kDevice},
    CommandHelp{"read", "read config|firmware ...", kOutput | kDevice},
    CommandHelp{"read config", "read config [--ini FILE] [--hex] [-o FILE]", kOutput | kDevice},
    CommandHelp{"read firmware", "read firmware [-o FILE]", kOutput | kDevice},
    CommandHelp{"version", "version", kOutput | kDevice},
    CommandHelp{"reg", "reg read|write ...", kOutput | kDevice},
    CommandHelp{"reg read", "reg read ADDR [LEN]", kOutput | kDevice},
    CommandHelp{"reg write", "reg write ADDR VALUE", kOutput | kDevice},
    CommandHelp{"devices", "devices", kOutput},
    CommandHelp{"station",
                "station --config CONFIG.ini [--firmware RAW] (--serial-from POOL | "
                "--keep-serial [--serial-from POOL]) --station ID [--count N | --once] "
                "[--poll MS] [--on-unit COMMAND]",
                kOutput | kInput | kDevice | kStore},
    CommandHelp{"pool", "pool create|import|list|show ...", kOutput | kStore},
    CommandHelp{"pool create", "pool create NAME [--prefix HEX] --first HEX --last HEX",
                kOutput | kStore},
    CommandHelp{"pool import", "pool import NAME FILE", kOutput | kStore},
    CommandHelp{"pool list", "pool list", kOutput | kStore},
    CommandHelp{"pool show", "pool show NAME", kOutput | kStore},
    CommandHelp{"log", "log [--pool NAME] [--since TIME] [--csv] [--summary [--by GROUP]]",
                kOutput | kStore},
};

struct GlobalOption {
    unsigned group;
    const char* name;
};
// Names as they are looked up on the program: "--quiet" finds "-q,--quiet".
constexpr std::array kGlobalOptions{
    GlobalOption{kOutput, "--json"},        GlobalOption{kOutput, "--quiet"},
    GlobalOption{kInput, "--strict"},       GlobalOption{kDevice, "--device"},
    GlobalOption{kDevice, "--wait-device"}, GlobalOption{kStore, "--db"},
};

const CLI::App* Program(const CLI::App* app) {
    while (app->get_parent() != nullptr) {
        app = app->get_parent();
    }
    return app;
}

// Joins names from the command up to, but not including, the program: "read config" for config
// under read, "" for the program itself.
std::string PathOf(const CLI::App* app) {
    std::string path;
    for (; app->get_parent() != nullptr; app = app->get_parent()) {
        path = app->get_name() + (path.empty() ? "" : " ") + path;
    }
    return path;
}

// Linear search by full path; null when the command has no entry.
const CommandHelp* HelpOf(const CLI::App* app) {
    const std::string path = PathOf(app);
    for (const CommandHelp& command : kCommands) {
        if (command.path == path) {
            return &command;
        }
    }
    return nullptr;
}

}  // namespace

std::string CommandHelpFormatter::make_usage(const CLI::App* app, std::string name) const {
    const CommandHelp* help = HelpOf(app);
    if (help == nullptr) {
        return Formatter::make_usage(app, std::move(name));
    }
    // Program name plus synopsis, e.g. "Usage: morlind-cli pool show NAME\n"; get_label keeps the
    // label CLI11 would use.
    return get_label("Usage") + ": " + Program(app)->get_name() + " " +
           std::string(help->synopsis) + "\n";
}

std::string CommandHelpFormatter::make_footer(const CLI::App* app) const {
    const CLI::App* program = Program(app);
    // The program's footer is the exit table that Run sets with footer().
    if (app == program) {
        return Formatter::make_footer(app);
    }
    const CommandHelp* help = HelpOf(app);
    std::vector<const CLI::Option*> globals;
    for (const GlobalOption& global : kGlobalOptions) {
        const CLI::Option* option = program->get_option_no_throw(global.name);
        // An option is listed only if the program defines it, the command has an entry, and the
        // command's mask holds the option's group.
        if (option != nullptr && help != nullptr && (help->globals & global.group) != 0) {
            globals.push_back(option);
        }
    }
    std::string footer = make_group(
        "Options of " + program->get_name() + " that also work after the command", false, globals);
    // The help puts a blank line before the footer already.
    footer.erase(0, footer.find_first_not_of('\n'));
    // Commands point to the exit table instead of repeating it.
    return footer + "\nExit status: see " + program->get_name() + " --help.\n";
}

std::shared_ptr<CommandHelpFormatter> MakeCommandHelpFormatter() {
    return std::make_shared<CommandHelpFormatter>();
}

}  // namespace cli
