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

// A store of each kind holding the version 1 fixture: pools line1 (00A1B2C3D000 to
// 00A1B2C3DFFF, three handed out) and wide (20 digits, one handed out); units 1 written,
// 2 reworked, 3 written without verify, 4 failed at byte 30, 5 from wide.
class SchemaUpgradeTest : public testing::TestWithParam<BackendKind> {
  protected:
    void SetUp() override {
        backend = MakeBackend(GetParam());
        backend->LoadVersion1Store();
    }

    std::string Version() { return backend->Scalar("SELECT max(version) FROM morlind_schema"); }

    std::unique_ptr<TestBackend> backend;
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
