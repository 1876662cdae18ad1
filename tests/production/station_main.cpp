// A programming station without a device, for the tests of stations side by side:
//   production_test_station DB POOL STATION UNITS [hold]
// allocates UNITS serials one after the other and records each as written (every seventh as
// failed). It prints "allocated ID SERIAL" once a serial is handed out and "finished ID" once
// the outcome is recorded. With "hold" it stops after its first allocation and waits to be
// killed. A store error goes to stderr and ends it with exit code 3.

#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <string>

#include "production/store.h"

int main(int argc, char** argv) {
    if (argc != 5 && argc != 6) {
        std::cerr << "usage: production_test_station DB POOL STATION UNITS [hold]\n";
        return 2;
    }
    const std::string db = argv[1], pool = argv[2], station = argv[3];
    const long units = std::strtol(argv[4], nullptr, 10);
    const bool hold = argc == 6 && std::string(argv[5]) == "hold";
    try {
        auto store = production::OpenStore(db);
        for (long i = 0; i < units; ++i) {
            const production::Allocation allocation = store->Allocate(pool, station);
            std::cout << "allocated " << allocation.unitId << ' ' << allocation.serial << std::endl;
            if (hold) {
                for (;;) {
                    pause();
                }
            }
            production::UnitOutcome outcome;
            outcome.written = i % 7 != 6;
            outcome.verified = outcome.written;
            outcome.reason = outcome.written ? "" : "verify failed at byte 12";
            outcome.identity = "serial " + allocation.serial;
            outcome.durationMs = 1;
            store->Finish(allocation.unitId, outcome);
            std::cout << "finished " << allocation.unitId << std::endl;
        }
    } catch (const production::StoreError& error) {
        std::cerr << "store error " << static_cast<int>(error.kind()) << ": " << error.what()
                  << std::endl;
        return 3;
    }
    return 0;
}
