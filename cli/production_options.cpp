// pool create, pool list, pool show, log: their options; the bodies are in
// production_commands.cpp.

#include <memory>

#include "cli/command_line.h"

namespace cli {
namespace {

struct ProductionOptions {
    production::PoolDefinition pool;
    production::LogFilter logFilter;
    bool csv = false;
};

void RegisterPool(const Registration& r, const std::shared_ptr<ProductionOptions>& o) {
    CLI::App* pool =
        AddCommand(r.app, "pool", "Serial number pools in the production store (--db)");
    pool->require_subcommand(1);
    CLI::App* create = AddCommand(*pool, "create",
                                  "A pool: serial = PREFIX + a counter from FIRST to LAST, "
                                  "upper-case hexadecimal, 12 to 20 digits in all, the counter "
                                  "as wide as LAST is written");
    create->add_option("NAME", o->pool.name, "the pool's name")->required();
    create->add_option("--prefix", o->pool.prefix, "hexadecimal digits before the counter");
    create->add_option("--first", o->pool.first, "the counter's first value (hexadecimal)")
        ->required();
    create->add_option("--last", o->pool.last, "the counter's last value (hexadecimal)")
        ->required();
    create->callback([r, o] {
        r.chosen = [&common = r.common, o](const Reporter& rep) {
            return PoolCreate(o->pool, common, rep);
        };
    });
    CLI::App* list = AddCommand(*pool, "list", "Every pool, with its next serial");
    list->callback([r] {
        r.chosen = [&common = r.common](const Reporter& rep) { return PoolList(common, rep); };
    });
    CLI::App* show = AddCommand(*pool, "show",
                                "A pool: next serial, remaining, written, failed, abandoned, in "
                                "progress, reworked");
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
                               "previous table, result, first mismatch, duration");
    log->add_option("--pool", o->logFilter.pool, "only this pool's units");
    log->add_option("--since", o->logFilter.since,
                    "only units from this UTC time on: 2026-12-12, 2026-12-12T20:14, ...");
    log->add_flag("--csv", o->csv, "comma-separated values, a header line first");
    log->callback([r, o] {
        r.chosen = [&common = r.common, o](const Reporter& rep) {
            return Log(o->logFilter, o->csv, common, rep);
        };
    });
}

}  // namespace

void RegisterProductionCommands(const Registration& registration) {
    const auto options = std::make_shared<ProductionOptions>();
    RegisterPool(registration, options);
    RegisterLog(registration, options);
}

}  // namespace cli
