#pragma once

// What `write` sends to a device, built and checked before any device or store is touched, and
// the writes themselves on an open device, each reported.

#include <cstdint>
#include <optional>
#include <vector>

#include "cli/commands.h"
#include "cli/config_input.h"
#include "cli/device_open.h"
#include "cli/exit_code.h"
#include "programming/device_session.h"
#include "programming/download.h"

namespace cli {

struct Plan {
    std::optional<config::Configuration> config;  // the configuration, when one is written
    bool erase = false;                           // 128 bytes of 0xFF instead
    std::optional<std::vector<std::uint8_t>> image;
};

// Refuses a request that gives nothing to write or contradicts itself (exit 1), loads and
// commits the configuration and reads the firmware (exit 2). A configuration whose serial
// comes from a pool or from the device needs no serial_number line.
Plan MakePlan(const WriteRequest& request, const Reporter& reporter);

// The table a plan writes, sealed once: the configuration, with the serial when given (a
// configuration whose serial comes from a pool or the device has its serial field erased
// without one), or the erased table.
std::optional<config::ConfigTable> TableOf(const Plan& plan,
                                           const std::optional<std::string>& serial);

// The exact bytes a plan would send, for --dry-run.
void TellPlan(const Plan& plan, const std::optional<config::ConfigTable>& table,
              const Reporter& reporter);

// Tells one write of a download: its event, and for people whether it was kept. The first
// write that failed is kept in `first` (it gives the exit code); a later one is warned about.
void TellWrite(const programming::StepReport& step, const DeviceLabel& device, bool verify,
               const Reporter& reporter, std::optional<Failure>& first);

// Writes the table, then the image whatever the table write gave, as the desktop's downloads
// do; tells each write. The first failure, if any.
std::optional<Failure> WriteDevice(const programming::DeviceSession& session,
                                   const DeviceLabel& device,
                                   const std::optional<config::ConfigTable>& table,
                                   const std::optional<std::vector<std::uint8_t>>& image,
                                   bool verify, const Reporter& reporter);

}  // namespace cli
