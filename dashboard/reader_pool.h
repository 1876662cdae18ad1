#pragma once

// Read-only connections to the store, one per request being served: a connection is used by
// one thread at a time, and opening one per request would cost a PostgreSQL login each time.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "dashboard/log_reader.h"

namespace dashboard {

class ReaderPool {
  public:
    // Opens no connection yet; `db` as --db names the store.
    explicit ReaderPool(std::string db);

    // A reader for the holder alone; it goes back to the pool when the lease ends, unless the
    // holder saw it fail (Discard), when a fresh one is opened next time.
    class Lease {
      public:
        Lease(ReaderPool& pool, std::unique_ptr<LogReader> reader);
        ~Lease();
        Lease(Lease&&) = default;
        Lease& operator=(Lease&&) = delete;
        LogReader* operator->() { return reader.get(); }
        void Discard() { reader.reset(); }

      private:
        ReaderPool& pool;
        std::unique_ptr<LogReader> reader;
    };

    // StoreError when a new connection can't be opened.
    Lease Take();

  private:
    const std::string db;
    std::mutex mutex;
    std::vector<std::unique_ptr<LogReader>> idle;
};

}  // namespace dashboard
