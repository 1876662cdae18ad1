// pool create, pool import, pool list, pool show, log: their options; the bodies are in
// production_commands.cpp.

#include <memory>

#include "cli/command_line.h"
#include "production/log_time.h"
#include "production/store_error.h"

namespace cli {
namespace {

// Parsed values for every pool and log subcommand, in one instance shared by all of them.
// pool.name is bound by create, import and show alike, and each callback reads only the members
// its own subcommand bound.
struct ProductionOptions {
    production::PoolDefinition pool;
    std::string importPath;
    LogRequest log;
};

// A callback does not run the command. It only stores in r.chosen a closure that runs later with a
// Reporter. Capturing o by shared_ptr keeps the parsed options alive after registration returns.
void RegisterPool(const Registration& r, const std::shared_ptr<ProductionOptions>& o) {
    CLI::App* pool =
        AddCommand(r.app, "pool", "Serial number pools in the production store (--db)");
    // Exactly one of create, import, list or show must follow "pool", so "pool" alone is a
    // command-line error.
    pool->require_subcommand(1);
    CLI::App* create = AddCommand(*pool, "create",
                                  "A pool: serial = PREFIX + a counter from FIRST to LAST, "
                                  "upper-case hexadecimal, 12 to 20 digits in all, the counter "
                                  "as wide as LAST is written");
    create->add_option("NAME", o->pool.name, "the pool's name")->required();
    // --prefix is optional; without it o->pool.prefix keeps the value PoolDefinition starts with.
    create->add_option("--prefix", o->pool.prefix, "hexadecimal digits before the counter");
    create->add_option("--first", o->pool.first, "the counter's first value (hexadecimal)")
        ->required();
    create->add_option("--last", o->pool.last, "the counter's last value (hexadecimal)")
        ->required();
    // CLI11 calls this after the subcommand's options are parsed, so o->pool already holds NAME,
    // --prefix, --first and --last when the closure is stored.
    create->callback([r, o] {
        // common is captured by reference, so r.common must still exist when r.chosen is finally
        // called.
        r.chosen = [&common = r.common, o](const Reporter& rep) {
            return PoolCreate(o->pool, common, rep);
        };
    });
    CLI::App* imported = AddCommand(*pool, "import",
                                    "A pool whose serials come from a list, one per line, handed "
                                    "out in its order; the whole list is refused when a line is "
                                    "not a serial of 12 to 20 hexadecimal digits, repeats, or is "
                                    "in another pool or a unit already");
    imported->add_option("NAME", o->pool.name, "the pool's name")->required();
    // The path is stored exactly as given; opening and reading it is left to PoolImport.
    imported->add_option("FILE", o->importPath, std::string("the list") + kStdinNote)->required();
    imported->callback([r, o] {
        r.chosen = [&common = r.common, o](const Reporter& rep) {
            // Only the name and path are passed; an imported pool takes no prefix or counter
            // range.
            return PoolImport(o->pool.name, o->importPath, common, rep);
        };
    });
    CLI::App* list = AddCommand(*pool, "list", "Every pool, with its next serial");
    // list binds no options, so its closure needs only the common settings.
    list->callback([r] {
        r.chosen = [&common = r.common](const Reporter& rep) { return PoolList(common, rep); };
    });
    CLI::App* show = AddCommand(*pool, "show",
                                "A pool: size, next serial, remaining, written, failed, "
                                "abandoned, in progress, reworked, replaced");
    show->add_option("NAME", o->pool.name, "the pool's name")->required();
    show->callback([r, o] {
        r.chosen = [&common = r.common, o](const Reporter& rep) {
            return PoolShow(o->pool.name, common, rep);
        };
    });
}

void RegisterLog(const Registration& r, const std::shared_ptr<ProductionOptions>& o) {
    CLI::App* log = AddCommand(r.app, "log",
                               "The production log (--db), one row per unit: time, station, "
                               "pool, serial, identity written, firmware SHA-256, the device's "
                               "previous table, result, first mismatch, duration, verified, "
                               "reason code, device key, tool version");
    log->add_option("--pool", o->log.filter.pool, "only this pool's units");
    // Checked here, so that a time the calendar does not have is a wrong command line (exit 1)
    // before any store is opened.
    log->add_option("--since", o->log.filter.since,
                    "only units from this UTC time on: 2026-12-12, 2026-12-12T20, "
                    "2026-12-12T20:14, ...")
        ->check(CLI::Validator(
            [](const std::string& text) {
                // CLI11 counts an empty return as valid and any other text as the error it
                // reports. The normalized time is thrown away, so the filter keeps the text
                // exactly as typed.
                try {
                    production::NormalizeLogTime(text);
                    return std::string();
                } catch (const production::StoreError& error) {
                    // NormalizeLogTime's error message becomes the command-line error text.
                    return std::string(error.what());
                }
            },
            "TIME"));
    log->add_flag("--csv", o->log.csv, "comma-separated values (RFC 4180), a header line first");
    CLI::Option* summary = log->add_flag(
        "--summary", o->log.summary,
        "per group: units written, failed, abandoned, reworked, the yield, and the median and "
        "95th percentile duration");
    // IsMember limits --by to the five listed groupings. needs(summary) makes --by without
    // --summary a command-line error.
    log->add_option("--by", o->log.by, "what --summary groups by (default station)")
        ->check(CLI::IsMember({"station", "pool", "day", "hour", "reason"}))
        ->needs(summary);
    log->callback([r, o] {
        r.chosen = [&common = r.common, o](const Reporter& rep) {
            return Log(o->log, common, rep);
        };
    });
}

}  // namespace

// Both registrations share one ProductionOptions, so every subcommand binds into the same object.
void RegisterProductionCommands(const Registration& registration) {
    const auto options = std::make_shared<ProductionOptions>();
    RegisterPool(registration, options);
    RegisterLog(registration, options);
}

}  // namespace cli
