#include "production/unit_progress.h"

#include <cstddef>
#include <iterator>

namespace production {

namespace {

struct PhaseText {
    const char* name;
    const char* words;
};

// Each phase's name and words, in the order of UnitPhase.
constexpr PhaseText kPhaseTexts[] = {
    {"read", "reading its table"},           {"serial", "taking its serial"},
    {"config", "writing the configuration"}, {"firmware", "writing the firmware"},
    {"record", "recording the unit"},        {"replace", "marking the board's old unit replaced"},
};
static_assert(std::size(kPhaseTexts) == static_cast<std::size_t>(UnitPhase::Replace) + 1);

}  // namespace

std::string_view PhaseName(UnitPhase phase) {
    return kPhaseTexts[static_cast<std::size_t>(phase)].name;
}

std::string_view PhaseWords(UnitPhase phase) {
    return kPhaseTexts[static_cast<std::size_t>(phase)].words;
}

UnitProgressView UnitProgress::Look() const {
    const std::lock_guard lock(mutex);
    return view;
}

UnitProgressView UnitProgress::AwaitChange(std::uint64_t changes,
                                           std::chrono::milliseconds most) const {
    std::unique_lock lock(mutex);
    changed.wait_for(lock, most, [&] { return view.changes != changes; });
    return view;
}

template <typename Change>
void UnitProgress::Update(Change change) {
    {
        const std::lock_guard lock(mutex);
        change();
        ++view.changes;
    }
    changed.notify_all();
}

void UnitProgress::Begin(UnitPhase phase) {
    Update([&] { view.phases.push_back({phase, std::chrono::steady_clock::now()}); });
}

void UnitProgress::Took(const UnitSerial& serial) {
    Update([&] { view.serial = serial; });
}

void UnitProgress::Wrote(const programming::StepReport& write) {
    Update([&] { view.writes.push_back(write); });
}

void UnitProgress::End() {
    Update([&] { view.done = true; });
}

}  // namespace production
