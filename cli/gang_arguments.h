#pragma once

// The command line of a gang's program for one device: the gang's own, with that device alone.

#include <string>
#include <vector>

namespace cli {

// An option whose value names a folder in a gang and a file per device in its programs:
// FOLDER/KEY.EXTENSION.
struct PerDeviceFile {
    std::vector<std::string> names;  // "--ini"; "-o", "--output"
    std::string extension;           // ".ini"
};

// `arguments` (the program's name first) with --device KEY, and each PerDeviceFile option's
// value made the device's file in its folder. Every other argument goes as it was given.
std::vector<std::string> ChildArguments(const std::vector<std::string>& arguments,
                                        const std::string& key,
                                        const std::vector<PerDeviceFile>& files);

}  // namespace cli
