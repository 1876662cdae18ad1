#pragma once

// A production store with known units (made by dashboard_test_store, a process of its own, as
// stations write them) and the dashboard's request handling over it.

#include <memory>
#include <optional>
#include <string>

#include "dashboard/handler.h"
#include "tests/production/store_backend.h"

namespace dashboardtest {

// Runs dashboard_test_store with the arguments; fails the test when it fails.
std::string RunTestStore(const std::vector<std::string>& arguments);

class DashboardTest : public testing::TestWithParam<productiontest::BackendKind> {
  protected:
    void SetUp() override;

    // GET (or another method) of a request target such as "/serial?q=00A1".
    dashboard::Response Get(const std::string& target, const std::string& method = "GET");

    std::unique_ptr<productiontest::TestBackend> backend;
    std::unique_ptr<dashboard::ReaderPool> readers;
    std::unique_ptr<dashboard::Dashboard> dashboard;
};

}  // namespace dashboardtest
