// Windows: a gang's programs would need CreateProcess and overlapped pipes; until then a gang is
// refused there, and one device per command works as everywhere.

#include "cli/exit_code.h"
#include "cli/gang_children.h"

namespace cli {

std::vector<ChildEnd> RunChildren(const std::vector<std::vector<std::string>>&, const LineSink&,
                                  const Discover&, std::chrono::milliseconds) {
    throw Failure(ExitCode::Usage,
                  "--device all and lists of keys are not available on Windows yet: give one "
                  "device per command");
}

}  // namespace cli
