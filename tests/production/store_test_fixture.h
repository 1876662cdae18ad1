#pragma once

// A fresh store of the parameter's kind for each test, and the checks the cases share.

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "production/store.h"
#include "tests/production/store_backend.h"

namespace productiontest {

class StoreTest : public testing::TestWithParam<BackendKind> {
  protected:
    void SetUp() override {
        backend = MakeBackend(GetParam());
        store = production::OpenStore(backend->Db());
    }

    // A pool of 4096 serials, 00A1B2C3D000 to 00A1B2C3DFFF.
    void CreateLine1() { store->CreatePool({"line1", "00A1B2C3", "D000", "DFFF"}); }

    std::unique_ptr<TestBackend> backend;
    std::unique_ptr<production::Store> store;
};

// Runs the call and returns the StoreError it throws; fails the test if it throws none or
// another kind.
template <typename Call>
production::StoreError ExpectStoreError(production::StoreErrorKind kind, Call call) {
    try {
        call();
    } catch (const production::StoreError& error) {
        EXPECT_EQ(static_cast<int>(error.kind()), static_cast<int>(kind)) << error.what();
        return error;
    }
    ADD_FAILURE() << "no StoreError";
    return production::StoreError(kind, "");
}

}  // namespace productiontest
