#include "ui/desktop_messages.h"

namespace ui::messages {

std::string WithNumber(std::string_view text, long long number) {
    std::string result(text);
    if (const auto at = result.find("%d"); at != std::string::npos) {
        result.replace(at, 2, std::to_string(number));
    }
    return result;
}

}  // namespace ui::messages
