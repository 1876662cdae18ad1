/*
 * Builds the grid text by first laying out a blank grid of the full size. Each shown byte's two
 * hexadecimal digits are then written over its cell in place, so the blanks and line feeds between
 * cells are never moved.
 */
#include "ui/register_grid.h"

#include <fmt/format.h>

#include <algorithm>

namespace ui {
namespace {

constexpr std::size_t kCellWidth = 3;  // two digits and the blank or line feed after them
constexpr std::size_t kLineWidth = kGridColumns * kCellWidth;

std::string BlankGrid() {
    std::string grid(kGridTextLength, ' ');
    for (std::size_t row = 0; row + 1 < kGridRows; ++row) {
        grid[row * kLineWidth + kLineWidth - 1] = '\n';
    }
    return grid;
}

}  // namespace

std::string RegisterGridText(std::span<const std::uint8_t> bytes) {
    std::string grid = BlankGrid();
    const std::size_t shown = std::min(bytes.size(), kGridCells);
    for (std::size_t i = 0; i < shown; ++i) {
        // Cell i starts at 3 * i because each line is 48 characters including its line feed; cell
        // 16 starts at 48, the start of the second line.
        fmt::format_to(grid.begin() + static_cast<std::ptrdiff_t>(kCellWidth * i), "{:02X}",
                       bytes[i]);
    }
    return grid;
}

}  // namespace ui
