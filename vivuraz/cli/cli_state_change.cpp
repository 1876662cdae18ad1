// A command's change to the stored state, and a failure of the state folder, as exceptions.

#include "vivuraz/cli/cli_state_change.h"

#include "vivuraz/cli/cli_arguments.h"
#include "vivuraz/cli/cli_commands.h"
#include "vivuraz/state_store.h"
#include "vivuraz/vivuraz.h"

namespace vivuraz::cli {

void Change(const std::function<std::int32_t(ControllerState&)>& change,
            const std::string& refusal) {
    std::string error;
    const std::int32_t status = ChangeStoredState(change, error);
    if (status == kVivuRAZErrorStorage) {
        throw StateError(error);
    }
    if (status != kVivuRAZSuccess) {
        throw UsageError(refusal);
    }
}

void ThrowIfStorageFailed(std::int32_t status, const std::string& error) {
    if (status != kVivuRAZSuccess) {
        throw StateError(error);
    }
}

}  // namespace vivuraz::cli
