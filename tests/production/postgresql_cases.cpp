// Every store case against the PostgreSQL test server.

#include "tests/production/store_test_fixture.h"

namespace productiontest {

INSTANTIATE_TEST_SUITE_P(Postgresql, StoreTest, testing::Values(BackendKind::Postgresql),
                         BackendName);

INSTANTIATE_TEST_SUITE_P(Postgresql, SchemaUpgradeTest, testing::Values(BackendKind::Postgresql),
                         BackendName);

}  // namespace productiontest
