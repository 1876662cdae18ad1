#include "cli/store_access.h"

namespace cli {

Failure StoreFailure(const production::StoreError& error) {
    switch (error.kind()) {
        case production::StoreErrorKind::MalformedPool:
        case production::StoreErrorKind::MalformedSerial:
        case production::StoreErrorKind::MalformedFilter:
        case production::StoreErrorKind::UnknownPool:
        case production::StoreErrorKind::PoolExists:
            return Failure(ExitCode::InputRefused, error.what());
        default:
            break;
    }
    return Failure(ExitCode::StoreUnusable, error.what());
}

std::unique_ptr<production::Store> OpenStore(const std::string& db) {
    return WithStore([&] { return production::OpenStore(db); });
}

}  // namespace cli
