#pragma once

// A program's output stream cut into lines as its bytes come, for a gang's merged output: a
// line may arrive in pieces, and several in one piece.

#include <string>
#include <string_view>

namespace cli {

class ProgramLines {
  public:
    // Hands `each` every line the bytes end, without its line end. A carriage return before
    // the line feed belongs to the line end: a Windows program's error stream is text.
    template <typename Each>
    void Take(std::string_view bytes, const Each& each) {
        pending.append(bytes);
        std::size_t start = 0;
        for (std::size_t end; (end = pending.find('\n', start)) != std::string::npos;
             start = end + 1) {
            const std::size_t length = end - start;
            each(pending.substr(start,
                                end > start && pending[end - 1] == '\r' ? length - 1 : length));
        }
        pending.erase(0, start);
    }

    // At the end of the stream: the rest, if any, as its last line.
    template <typename Each>
    void End(const Each& each) {
        if (!pending.empty()) {
            each(pending);
            pending.clear();
        }
    }

  private:
    std::string pending;  // a line not ended yet
};

}  // namespace cli
