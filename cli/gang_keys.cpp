/*
 * Turns a --device gang choice into a sorted list of device keys. "all" asks the device library
 * for the attached devices, while a comma list is split, each key is checked, and duplicates are
 * refused. Both results are sorted by KeyBefore. KeysAttachedNow lists attached devices the same
 * way but throws nothing when the library fails or finds none. Every refusal is a thrown Failure
 * carrying a usage or no-device exit code.
 */
#include "cli/gang_keys.h"

#include <algorithm>
#include <cctype>
#include <set>

#include "cli/exit_code.h"
#include "platform/device_names.h"
#include "programming/device_access.h"

namespace cli {
namespace {

bool IsDigit(char c) {
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

// With required false, a library status other than 0 and an empty list both pass through, so the
// caller gets whatever keys came back, possibly none.
std::vector<std::string> AttachedKeys(bool required) {
    programming::AttachedDevices found = programming::ListAttachedDevices();
    if (found.status != 0 && required) {
        throw Failure(ExitCode::NoDevice, "the device library can't open its devices (status " +
                                              std::to_string(found.status) + ")");
    }
    if (found.keys.empty() && required) {
        throw Failure(ExitCode::NoDevice, "--device all: no device is attached");
    }
    return std::move(found.keys);
}

void SortByKey(std::vector<std::string>& keys) {
    std::sort(keys.begin(), keys.end(),
              [](const std::string& a, const std::string& b) { return KeyBefore(a, b); });
}

std::vector<std::string> ListedKeys(const std::string& choice) {
    std::vector<std::string> keys;
    std::set<std::string> seen;
    std::size_t start = 0;
    // The loop runs while start <= size so that the piece after the last comma is taken too, and
    // an empty piece, such as the one after a trailing comma, is checked like any other.
    while (start <= choice.size()) {
        // find gives npos when no comma is left, and min clamps it to the size so the last key
        // runs to the end. For "A,B": the comma is at 1, so the key is "A" and start becomes 2. No
        // comma follows, so comma is 3 and the key is "B". start then becomes 4, past the size,
        // and the loop ends.
        const std::size_t comma = std::min(choice.find(',', start), choice.size());
        std::string key = choice.substr(start, comma - start);
        if (!platform::ValidDeviceKey(key)) {
            throw Failure(ExitCode::Usage,
                          "--device: each of a list's keys is 1 to 15 letters, digits, '.', '_' "
                          "or '-', the keys separated by commas");
        }
        // Duplicates are exact string matches, so "1" and "01" both pass as different keys.
        if (!seen.insert(key).second) {
            throw Failure(ExitCode::Usage, "--device: device " + key + " is named twice");
        }
        keys.push_back(std::move(key));
        start = comma + 1;
    }
    return keys;
}

}  // namespace

bool IsGangChoice(std::string_view choice) {
    return choice == "all" || choice.find(',') != std::string_view::npos;
}

// Walks both keys in step: digit runs compare by numeric value, other characters by char value.
// For "1-2" against "1-10": the runs "1" and "1" are equal, and '-' equals '-'. Then "2" against
// "10" compares one digit to two, so the result is true.
bool KeyBefore(std::string_view a, std::string_view b) {
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        if (IsDigit(a[i]) && IsDigit(b[j])) {
            const std::size_t aEnd = a.find_first_not_of("0123456789", i);
            const std::size_t bEnd = b.find_first_not_of("0123456789", j);
            std::string_view aRun = a.substr(i, aEnd - i);
            std::string_view bRun = b.substr(j, bEnd - j);
            // Strips leading zeros so "007" and "7" compare as the same run. An all-zero run
            // becomes empty, since find_first_not_of gives npos, which min clamps to the size.
            aRun.remove_prefix(std::min(aRun.find_first_not_of('0'), aRun.size()));
            bRun.remove_prefix(std::min(bRun.find_first_not_of('0'), bRun.size()));
            // After stripping, fewer digits means a smaller number. Equal lengths then compare as
            // text, which matches numeric order. No conversion to an integer takes place, so runs
            // of any length cannot overflow.
            if (aRun.size() != bRun.size()) {
                return aRun.size() < bRun.size();
            }
            if (aRun != bRun) {
                return aRun < bRun;
            }
            // find_first_not_of gives npos when the digit run reaches the key's end; the clamp
            // keeps i and j within the sizes so the loop condition ends the walk.
            i = std::min(aEnd, a.size());
            j = std::min(bEnd, b.size());
        } else if (a[i] != b[j]) {
            return a[i] < b[j];
        } else {
            ++i;
            ++j;
        }
    }
    // When one key is used up, the key with fewer characters left comes first, so "a" sorts before
    // "a1".
    if ((a.size() - i) != (b.size() - j)) {
        return a.size() - i < b.size() - j;
    }
    // Reached when both keys were used up with every run equal, e.g. "a01" and "a1". Plain
    // comparison then puts "a01" first, since '0' < '1'.
    return a < b;  // equal up to leading zeros: a total order all the same
}

std::vector<std::string> GangKeys(const std::string& choice) {
    std::vector<std::string> keys = choice == "all" ? AttachedKeys(true) : ListedKeys(choice);
    SortByKey(keys);
    return keys;
}

std::vector<std::string> KeysAttachedNow() {
    std::vector<std::string> keys = AttachedKeys(false);
    SortByKey(keys);
    return keys;
}

}  // namespace cli
