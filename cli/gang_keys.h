#pragma once

// Which devices a gang works on: `--device all` (every device attached) or `--device KEY,KEY,...`,
// in key order.

#include <string>
#include <string_view>
#include <vector>

namespace cli {

// True when --device names several devices: "all", or keys separated by commas.
bool IsGangChoice(std::string_view choice);

// Key order: digit runs compare as numbers, so that 1-2 comes before 1-10.
bool KeyBefore(std::string_view a, std::string_view b);

// The keys a gang choice names, in key order. "all": the keys of the devices the library lists
// now (exit 3 when it lists none); a list: its keys, each checked (exit 1 for a key that can't
// name a device, or one named twice), attached or not (a device that is not is its own
// program's failure).
std::vector<std::string> GangKeys(const std::string& choice);

// The keys of the devices the library lists now, in key order; none when it lists none.
std::vector<std::string> KeysAttachedNow();

}  // namespace cli
