// What only a SQLite store meets: where the default file lives, and files it cannot use.

#include <filesystem>
#include <string>

#include <gmock/gmock.h>

#include "production/store.h"
#include "tests/production/scoped_env.h"
#include "tests/production/store_test_fixture.h"
#include "tests/support/temp_dir.h"

namespace productiontest {
namespace {

using production::StoreErrorKind;
using testing::HasSubstr;

TEST(SqliteStore, DefaultFileFollowsXdgDataHomeAndItsFoldersAreCreated) {
    testsupport::TempDir dir;
    {
        ScopedEnv home("HOME", dir.path().c_str());
        ScopedEnv dataHome("XDG_DATA_HOME", nullptr);
        EXPECT_EQ(production::DefaultStorePath(),
                  (dir / ".local/share/morlind/production.db").string());
    }
    ScopedEnv dataHome("XDG_DATA_HOME", (dir / "data").c_str());
    EXPECT_EQ(production::DefaultStorePath(), (dir / "data/morlind/production.db").string());
    production::OpenStore("")->CreatePool({"line1", "", "0", "FFFFFFFFFFFF"});
    EXPECT_TRUE(std::filesystem::is_regular_file(dir / "data/morlind/production.db"));
    EXPECT_EQ(production::OpenStore("")->ListPools().size(), 1u);
}

TEST(SqliteStore, FileThatIsNoDatabaseIsNamed) {
    testsupport::TempDir dir;
    testsupport::WriteText(dir / "notes.db", std::string(4096, 'x'));
    const std::string path = (dir / "notes.db").string();
    const auto error =
        ExpectStoreError(StoreErrorKind::Unusable, [&] { production::OpenStore(path); });
    EXPECT_STREQ(
        error.what(),
        ("cannot open the production store \"" + path + "\": file is not a database").c_str());
}

TEST(SqliteStore, FileThatCannotBeOpenedIsNamed) {
    testsupport::TempDir dir;
    const std::string path = (dir / "missing/production.db").string();
    const auto error =
        ExpectStoreError(StoreErrorKind::Unusable, [&] { production::OpenStore(path); });
    EXPECT_THAT(error.what(), HasSubstr("cannot open the production store \"" + path +
                                        "\": unable to open database file"));
}

}  // namespace
}  // namespace productiontest
