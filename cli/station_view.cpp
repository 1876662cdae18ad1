/*
 * Renders a station's events in one of three modes, fixed at construction from the reporter and
 * from whether standard output is a terminal. In JSON mode it only forwards events to the
 * reporter. Otherwise it prints text lines and, on a terminal, a progress line rewritten in place
 * and a verdict drawn in five-row block letters. progressShown records an open progress line, so
 * Show and Verdict close it with a newline before printing.
 */
#include "cli/station_view.h"

#include <fmt/format.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <iostream>
#include <string_view>

namespace cli {
namespace {

// Five rows per letter, for the verdict an operator reads from across the bench.
constexpr std::array<std::string_view, 5> Glyph(char letter) {
    switch (letter) {
        case 'P':
            return {"#### ", "#   #", "#### ", "#    ", "#    "};
        case 'A':
            return {" ### ", "#   #", "#####", "#   #", "#   #"};
        case 'S':
            return {" ####", "#    ", " ### ", "    #", "#### "};
        case 'F':
            return {"#####", "#    ", "#### ", "#    ", "#    "};
        case 'I':
            return {"#####", "  #  ", "  #  ", "  #  ", "#####"};
        case 'L':
            return {"#    ", "#    ", "#    ", "#    ", "#####"};
        default:
            break;
    }
    // A letter without a glyph is drawn as five spaces, which keeps the other letters aligned.
    return {"     ", "     ", "     ", "     ", "     "};
}

std::string LargeWord(std::string_view word) {
    std::string rows;
    for (std::size_t row = 0; row < 5; ++row) {
        // Each row starts with two spaces and each letter is followed by two, so a row of "PASS"
        // is 2 + 4 × 7 = 30 characters.
        rows += "  ";
        for (const char letter : word) {
            rows += std::string(Glyph(letter)[row]) + "  ";
        }
        rows += '\n';
    }
    return rows;
}

double Seconds(std::int64_t ms) {
    return static_cast<double>(ms) / 1000.0;
}

}  // namespace

StationView::StationView(const Reporter& reporter)
    : reporter(reporter),
      json(reporter.Json()),
      terminal(!json && ::isatty(STDOUT_FILENO) == 1),
      colour(terminal && std::getenv("NO_COLOR") == nullptr) {}

void StationView::Show(const nlohmann::json& event, const std::string& text) {
    if (json) {
        reporter.Show(event, "");
        return;
    }
    EndProgress();
    if (!text.empty()) {
        std::cout << text << std::endl;
    }
}

void StationView::Progress(const std::string& phase, std::chrono::milliseconds elapsed,
                           std::optional<std::int64_t> typicalUnitMs) {
    if (!terminal) {
        return;
    }
    std::string line = fmt::format("  {} ... {:.1f} s", phase, Seconds(elapsed.count()));
    if (typicalUnitMs) {
        line += fmt::format(" (units so far took {:.1f} s)", Seconds(*typicalUnitMs));
    }
    // The carriage return goes back to column one, and ESC[K clears what a longer previous line
    // left to the right.
    std::cout << '\r' << line << "\x1b[K" << std::flush;
    progressShown = true;
}

void StationView::EndProgress() {
    if (progressShown) {
        std::cout << '\n' << std::flush;  // the phase's last time stays on the screen
        progressShown = false;
    }
}

void StationView::Verdict(bool passed, const std::string& serial, const std::string& reason,
                          std::int64_t durationMs) {
    if (json) {
        // In JSON mode the verdict adds nothing: the unit's own event reaches the output through
        // Show.
        return;
    }
    EndProgress();
    const std::string word = passed ? "PASS" : "FAIL";
    // For example, "FAIL  serial none  12.3 s" followed by two spaces and the reason, "none"
    // standing in for an empty serial.
    std::string detail = fmt::format("{}  serial {}  {:.1f} s", word,
                                     serial.empty() ? "none" : serial, Seconds(durationMs));
    if (!passed) {
        detail += "  " + reason;
    }
    if (!terminal) {
        std::cout << detail << std::endl;
        return;
    }
    // Bold green for PASS and bold red for FAIL. The reset is written only when colour was
    // switched on.
    const char* on = !colour ? "" : passed ? "\x1b[1;32m" : "\x1b[1;31m";
    const char* off = colour ? "\x1b[0m" : "";
    std::cout << on << LargeWord(word) << off << on << "  " << detail << off << '\n' << std::endl;
}

}  // namespace cli
