// Every store case against a SQLite file.

#include "tests/production/store_test_fixture.h"

namespace productiontest {

INSTANTIATE_TEST_SUITE_P(Sqlite, StoreTest, testing::Values(BackendKind::Sqlite), BackendName);

INSTANTIATE_TEST_SUITE_P(Sqlite, SchemaUpgradeTest, testing::Values(BackendKind::Sqlite),
                         BackendName);

}  // namespace productiontest
