/*
 * Copies the gang's command line and rewrites option values for one device: the value of --device
 * becomes the key, and each per-device file option's folder value becomes FOLDER/KEY.EXTENSION.
 */
#include "cli/gang_arguments.h"

#include <algorithm>
#include <filesystem>
#include <functional>

namespace cli {
namespace {

using Rewrite = std::function<std::string(const std::string&)>;

// Rewrites the value of the option `name` wherever it is given: "NAME VALUE", "--NAME=VALUE", or
// "-xVALUE" for a one-letter name.
void RewriteOption(std::vector<std::string>& arguments, const std::string& name,
                   const Rewrite& rewrite) {
    // Only a two-character name such as "-o" takes the joined "-oVALUE" form; "--device" instead
    // takes "--device=VALUE".
    const bool letter = name.size() == 2 && name[0] == '-' && name[1] != '-';
    // Index 0 is the program's name and is never rewritten.
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        std::string& argument = arguments[i];
        // ++i skips the value just rewritten, so it is not tested as an option; a name given last,
        // with no value after it, is left as it is.
        if (argument == name && i + 1 < arguments.size()) {
            arguments[i + 1] = rewrite(arguments[i + 1]);
            ++i;
        } else if (!letter && argument.rfind(name + "=", 0) == 0) {
            argument = name + "=" + rewrite(argument.substr(name.size() + 1));
        } else if (letter && argument.size() > 2 && argument.rfind(name, 0) == 0) {
            // For example "-oout" with key K and extension ".bin" becomes "-oout/K.bin".
            argument = name + rewrite(argument.substr(2));
        }
    }
}

}  // namespace

std::vector<std::string> ChildArguments(const std::vector<std::string>& arguments,
                                        const std::string& key,
                                        const std::vector<PerDeviceFile>& files) {
    std::vector<std::string> child = arguments;
    // Whatever --device held before, each child gets its single key.
    RewriteOption(child, "--device", [&](const std::string&) { return key; });
    for (const PerDeviceFile& file : files) {
        for (const std::string& name : file.names) {
            RewriteOption(child, name, [&](const std::string& folder) {
                return (std::filesystem::path(folder) / (key + file.extension)).string();
            });
        }
    }
    return child;
}

}  // namespace cli
