/*
 * Hands out store readers. Take reuses an idle reader or opens a new one. The Lease puts it back
 * on the idle list when the lease ends, unless it was discarded or moved from.
 */
#include "dashboard/reader_pool.h"

#include <utility>

namespace dashboard {

ReaderPool::ReaderPool(std::string db) : db(std::move(db)) {}

ReaderPool::Lease::Lease(ReaderPool& pool, std::unique_ptr<LogReader> reader)
    : pool(pool), reader(std::move(reader)) {}

ReaderPool::Lease::~Lease() {
    if (reader) {
        const std::lock_guard lock(pool.mutex);
        pool.idle.push_back(std::move(reader));
    }
}

ReaderPool::Lease ReaderPool::Take() {
    {
        const std::lock_guard lock(mutex);
        if (!idle.empty()) {
            std::unique_ptr<LogReader> reader = std::move(idle.back());
            idle.pop_back();
            return Lease(*this, std::move(reader));
        }
    }
    // Opened outside the lock, so a slow login doesn't stall other threads taking readers.
    return Lease(*this, std::make_unique<LogReader>(production::OpenReadOnlyStore(db)));
}

}  // namespace dashboard
