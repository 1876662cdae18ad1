// Makes the production stores the dashboard's tests look at, through the store's own interface
// (as stations would), so that the dashboard reads what morlind-cli writes.
//   dashboard_test_store seed DB
//       three pools and a known set of units (see kUnits), one of them abandoned; on SQLite
//       one more, of a station whose name is not UTF-8
//   dashboard_test_store unit DB POOL STATION written|failed [REASON_CODE]
//       one more unit, printed as its serial

#include <cstdio>
#include <iostream>
#include <string>

#include "production/store.h"

namespace {

struct KnownUnit {
    const char* pool;
    const char* station;
    bool written;
    const char* reasonCode;  // "" for a failure recorded without one
    const char* reason;
    const char* identity;
};

// Identity strings hold what a table may: Latin-1 characters (é, written as UTF-8 in the
// identity's JSON as morlind-cli writes it), markup and quotes.
constexpr KnownUnit kUnits[] = {
    {"line1", "bench-1", true, "", "", R"({"product_string":"BR4870","serial_number":"1"})"},
    {"line1", "bench-1", true, "", "", R"({"product_string":"BR4870","serial_number":"2"})"},
    {"line1", "bench-1", true, "", "", R"({"product_string":"BR4870","serial_number":"3"})"},
    {"line1", "bench-2", true, "", "",
     "{\"manufacturer_string\":\"Br\xC3\xA9lcom & \\\"Co\\\"\",\"product_string\":"
     "\"<script>window.pwned=1</script>\"}"},
    {"line1", "bench-2", false, "verify-mismatch", "verify found a difference at byte 18", ""},
    {"line1", "bench-2", false, "verify-mismatch", "verify found a difference at byte 18", ""},
    {"line1", "=HYPERLINK(\"http://example.invalid\")", false, "", "=1+2", ""},
    {"line2", "<img src=x onerror=\"window.pwned=2\">", true, "", "", "{}"},
    {"line2", "bench-3", false, "device-gone", "the device did not answer", ""},
};

production::UnitOutcome Outcome(bool written, const std::string& reasonCode,
                                const std::string& reason, const std::string& identity) {
    production::UnitOutcome outcome;
    outcome.written = written;
    outcome.reasonCode = reasonCode;
    outcome.reason = reason;
    outcome.identity = identity;
    outcome.firmwareSha256 = std::string(64, 'a');
    outcome.previousTable = std::string(256, 'F');
    if (!written) {
        outcome.firstMismatch = 18;
    }
    outcome.durationMs = 120;
    return outcome;
}

int Seed(production::Store& store) {
    store.CreatePool({"line1", "00A1B2C3", "0000", "FFFF"});
    store.CreatePool({"line2", "00A1B2C4", "0000", "000F"});
    store.CreatePool({"spare", "00A1B2C5", "0000", "00FF"});
    for (const KnownUnit& unit : kUnits) {
        const auto allocation = store.Allocate(unit.pool, unit.station);
        store.Finish(allocation.unitId,
                     Outcome(unit.written, unit.reasonCode, unit.reason, unit.identity));
    }
    // A rework of the first serial, and a unit whose station died before its outcome.
    const auto rework = store.RecordKeptSerial("line1", "00A1B2C30000", "bench-1");
    store.Finish(rework.unitId, Outcome(true, "", "", "{}"));
    store.Allocate("line2", "bench-3");
    return 0;
}

// SQLite keeps any byte a station's name was given in; PostgreSQL takes UTF-8 only.
void AddLatin1Station(production::Store& store) {
    const auto unit = store.RecordKeptSerial("", "00A1B2C30001",
                                             "Pr\xFC"
                                             "fplatz");
    store.Finish(unit.unitId, Outcome(true, "", "", "{}"));
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const std::string command = argc > 2 ? argv[1] : "";
        if (command == "seed" && argc == 3) {
            auto store = production::OpenStore(argv[2]);
            Seed(*store);
            if (std::string(argv[2]).find('=') == std::string::npos) {
                AddLatin1Station(*store);
            }
            return 0;
        }
        if (command == "unit" && (argc == 6 || argc == 7)) {
            auto store = production::OpenStore(argv[2]);
            const auto allocation = store->Allocate(argv[3], argv[4]);
            const std::string code = argc == 7 ? argv[6] : "";
            store->Finish(allocation.unitId,
                          Outcome(std::string(argv[5]) == "written", code, code, "{}"));
            std::cout << allocation.serial << std::endl;
            return 0;
        }
    } catch (const production::StoreError& error) {
        std::cerr << "dashboard_test_store: " << error.what() << std::endl;
        return 8;
    }
    std::cerr << "usage: dashboard_test_store seed DB | unit DB POOL STATION written|failed "
                 "[REASON_CODE]"
              << std::endl;
    return 1;
}
