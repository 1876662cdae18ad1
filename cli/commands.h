#pragma once

// The commands of morlind-cli, each on values from the command line. Each tells what it does
// through the reporter and ends by returning (done) or by throwing a Failure with its exit code;
// what it returns goes into the JSON result.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "cli/reporter.h"
#include "production/store_types.h"
#include "programming/ini_encoding.h"

namespace cli {

struct Common {
    bool json = false;
    bool quiet = false;
    bool strict = false;  // --strict: input warnings are refusals
    programming::IniEncoding iniEncoding = programming::IniEncoding::Latin1;  // --ini-encoding
    std::string device;     // --device: a device's key, or its place from 1 ("": the first)
    std::string db;         // --db: the production store ("": the default SQLite file)
    double waitDevice = 0;  // --wait-device: seconds to wait for a device another program holds
    std::vector<std::string> arguments;  // the command line, for a gang's programs
};

// Configuration and image files.
nlohmann::json Check(const std::string& configPath, const Reporter& reporter);
nlohmann::json Table(const std::string& configPath, const std::string& output, bool hex,
                     const Reporter& reporter);
nlohmann::json Image(const std::string& rawPath, const std::string& output,
                     const Reporter& reporter);
nlohmann::json Rom(const std::optional<std::string>& configPath, const std::string& rawPath,
                   const std::string& output, const Reporter& reporter);

// The device writes of the three downloads.
struct WriteRequest {
    std::optional<std::string> configPath;
    bool eraseConfig = false;
    std::optional<std::string> firmwarePath;
    std::vector<std::string> sets;
    bool verify = true;
    bool dryRun = false;
    // Production: the serial from this pool, or the device's own (rework), and the unit
    // recorded in the production log as written by `station`.
    std::optional<std::string> serialFrom;
    bool keepSerial = false;
    bool newSerial = false;  // a device holding a serial of this store gets a fresh one
    std::string station;
};
nlohmann::json Write(const WriteRequest& request, const Common& common, const Reporter& reporter);

// Reading the device and comparing it, writing nothing.
struct VerifyRequest {
    std::optional<std::string> configPath;
    std::vector<std::string> sets;
    std::optional<std::string> tablePath;  // a 128-byte table file instead of a configuration
    std::optional<std::string> firmwarePath;
    std::optional<std::string> imagePath;  // a firmware image file instead of a raw file
    std::vector<std::string> ignored;      // table fields left out of the comparison
};
nlohmann::json Verify(const VerifyRequest& request, const Common& common, const Reporter& reporter);

// Reading the device back, its version and registers, and the devices attached.
struct ReadConfigRequest {
    std::optional<std::string> ini;
    std::optional<std::string> output;
    bool hex = false;
};
nlohmann::json ReadConfig(const ReadConfigRequest& request, const Common& common,
                          const Reporter& reporter);
nlohmann::json ReadFirmware(const std::optional<std::string>& output, const Common& common,
                            const Reporter& reporter);
nlohmann::json Version(const Common& common, const Reporter& reporter);
nlohmann::json RegisterRead(const std::string& address, const std::optional<std::string>& length,
                            const Common& common, const Reporter& reporter);
nlohmann::json RegisterWrite(const std::string& address, const std::string& value,
                             const Common& common, const Reporter& reporter);
nlohmann::json Devices(const Reporter& reporter);

// Serial pools and the production log.
nlohmann::json PoolCreate(const production::PoolDefinition& definition, const Common& common,
                          const Reporter& reporter);
nlohmann::json PoolImport(const std::string& name, const std::string& path, const Common& common,
                          const Reporter& reporter);
nlohmann::json PoolList(const Common& common, const Reporter& reporter);
nlohmann::json PoolShow(const std::string& name, const Common& common, const Reporter& reporter);
struct LogRequest {
    production::LogFilter filter;
    bool csv = false;
    bool summary = false;        // counts per group instead of the rows
    std::string by = "station";  // station, pool, day, hour or reason
};
nlohmann::json Log(const LogRequest& request, const Common& common, const Reporter& reporter);

}  // namespace cli
