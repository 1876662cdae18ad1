/*
 * Keeps a unit's progress view behind a mutex. Each Update changes the view, increments
 * view.changes and wakes waiters. A watcher passes the last `changes` it saw to AwaitChange and
 * gets the view once it differs, or after `most`.
 */
#include "production/unit_progress.h"

namespace production {

UnitProgressView UnitProgress::Look() const {
    const std::lock_guard lock(mutex);
    return view;
}

UnitProgressView UnitProgress::AwaitChange(std::uint64_t changes,
                                           std::chrono::milliseconds most) const {
    std::unique_lock lock(mutex);
    // On timeout the current, unchanged view is returned.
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
    // Waiters are notified after the lock is released, so they don't wake only to block on it.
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
