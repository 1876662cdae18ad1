/*
 * The test fixture seeds the store by running the test-store program as a separate process, then
 * opens a reader pool and a dashboard with no token over it. The readers must exist first, because
 * the dashboard refers to them. RunTestStore fails the test on a nonzero exit code and returns the
 * program's output.
 */
#include "tests/dashboard/dashboard_fixture.h"

#include "dashboard/target.h"
#include "tests/support/run_program.h"

namespace dashboardtest {

std::string RunTestStore(const std::vector<std::string>& arguments) {
    const auto result = testsupport::RunProgram(MORLIND_DASHBOARD_TEST_STORE, arguments);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    return result.out;
}

void DashboardTest::SetUp() {
    backend = productiontest::MakeBackend(GetParam());
    RunTestStore({"seed", backend->Db()});
    readers = std::make_unique<dashboard::ReaderPool>(backend->Db());
    dashboard =
        std::make_unique<dashboard::Dashboard>(*readers, dashboard::Access(std::nullopt), "");
}

dashboard::Response DashboardTest::Get(const std::string& target, const std::string& method) {
    return dashboard->Handle(dashboard::RequestFromTarget(method, target));
}

}  // namespace dashboardtest
