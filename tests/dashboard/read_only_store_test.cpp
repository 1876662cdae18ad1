// The store opened for looking only: nothing created, nothing written, on SQLite and
// PostgreSQL.

#include <gtest/gtest.h>

#include <filesystem>

#include "production/read_only_store.h"
#include "production/store.h"
#include "production/store_error.h"
#include "tests/dashboard/dashboard_fixture.h"
#include "tests/support/temp_dir.h"

namespace dashboardtest {
namespace {

using productiontest::BackendKind;

// The read-only open must refuse a store it would have to create: neither the missing folder on
// the way to the file nor a schema in it may appear.
TEST(ReadOnlyStore, AMissingSqliteStoreIsNotCreated) {
    testsupport::TempDir dir;
    const auto path = dir / "sub folder" / "production.db";
    EXPECT_THROW(production::OpenReadOnlyStore(path.string()), production::StoreError);
    EXPECT_FALSE(std::filesystem::exists(path.parent_path()));

    std::filesystem::create_directory(path.parent_path());
    // An empty file exists but holds no store, so the open still throws, and its size staying 0
    // shows nothing was written into it.
    testsupport::WriteText(path, "");
    EXPECT_THROW(production::OpenReadOnlyStore(path.string()), production::StoreError);
    EXPECT_EQ(std::filesystem::file_size(path), 0U);
}

// The file's path reaches SQLite as a URI: its special characters must stay part of the path.
TEST(ReadOnlyStore, ASqliteStoreOpensWhateverItsFolderIsCalled) {
    testsupport::TempDir dir;
    const auto path = dir / "line?1#2 100% \xC3\xBC" / "production.db";
    std::filesystem::create_directory(path.parent_path());
    // A writable open makes the store with one pool first, so the read-only open has something to
    // list.
    production::OpenStore(path.string())->CreatePool({"line", "00", "0000000000", "00000000FF"});
    EXPECT_EQ(production::OpenReadOnlyStore(path.string()).store->ListPools().size(), 1U);
}

class ReadOnlySession : public DashboardTest {};

TEST_P(ReadOnlySession, StatementsThatWriteAreRefused) {
    auto opened = production::OpenReadOnlyStore(backend->Db());
    EXPECT_EQ(opened.store->ListPools().size(), 3U);
    // A raw statement is refused by the database session itself as sql::Failure, while the store's
    // own write below surfaces as StoreError.
    EXPECT_THROW(opened.connection->Run("DELETE FROM morlind_units", {}), production::sql::Failure);
    EXPECT_THROW(opened.store->CreatePool({"new", "00", "0000000000", "00000000FF"}),
                 production::StoreError);
    // A separate writable open reads the log afterwards; its length per backend shows the refused
    // writes added nothing.
    EXPECT_EQ(production::OpenStore(backend->Db())->Log({}).size(),
              GetParam() == BackendKind::Sqlite ? 12U : 11U);
}

INSTANTIATE_TEST_SUITE_P(Stores, ReadOnlySession,
                         testing::Values(BackendKind::Sqlite, BackendKind::Postgresql),
                         productiontest::BackendName);

}  // namespace
}  // namespace dashboardtest
