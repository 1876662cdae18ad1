#include "ui/desktop_messages.h"

namespace ui::messages {

std::string WithStatus(std::string_view text, std::int32_t status) {
    std::string result(text);
    if (const auto at = result.find("%d"); at != std::string::npos) {
        result.replace(at, 2, std::to_string(status));
    }
    return result;
}

}  // namespace ui::messages
