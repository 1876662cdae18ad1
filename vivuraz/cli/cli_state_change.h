#pragma once

// Changes to the stored state from the commands of vivuraz-sim, a failure thrown as StateError
// or UsageError.

#include <cstdint>
#include <functional>
#include <string>

#include "vivuraz/controller_state.h"

namespace vivuraz::cli {

// Applies a change to the stored state; `refusal` is the message for an argument out of range.
void Change(const std::function<std::int32_t(ControllerState&)>& change,
            const std::string& refusal);

void ThrowIfStorageFailed(std::int32_t status, const std::string& error);

}  // namespace vivuraz::cli
