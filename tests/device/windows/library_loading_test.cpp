// The binding on Windows: vivuraz.dll loaded at run time from the program's folder, a maker's
// 32-bit DLL with stdcall-decorated names, a DLL that lacks a function, and a DLL planted in the
// current folder, which must not be loaded.

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>

#include "device/device_library.h"
#include "device/library_functions.h"
#include "tests/vivuraz/windows/windows_temp_folder.h"
#include "vivuraz/vivuraz.h"

namespace {

using device::CallingConvention;
using device::LibraryUnavailable;
using device::LoadLibraryFunctions;

std::array<std::uint8_t, 128> Pattern() {
    std::array<std::uint8_t, 128> table{};
    for (std::size_t i = 0; i < table.size(); ++i) {
        table[i] = static_cast<std::uint8_t>(i * 7 + 3);
    }
    return table;
}

// The simulated vivuraz.dll beside the program, by the build's default convention: a session
// opens its devices and a table written reads back.
TEST(WindowsBinding, UsesTheSimulatedDllBesideTheProgram) {
    wintest::TempFolder temp;
    ASSERT_EQ(::_wputenv_s(L"VIVURAZ_SIM_DIR", temp.path.c_str()), 0);
    device::LibrarySession session(device::UnloadPolicy::UnloadAtEnd);
    const device::OpenedDevices opened = session.OpenDevices();
    ASSERT_EQ(opened.status, 0);
    ASSERT_EQ(opened.devices.size(), 1u);
    EXPECT_EQ(opened.devices[0].Key(), "1-1");
    const auto written = Pattern();
    std::array<std::uint8_t, 128> read{};
    ASSERT_EQ(opened.devices[0].WriteConfigEEPROM(written), 0);
    ASSERT_EQ(opened.devices[0].ReadConfigEEPROM(read), 0);
    EXPECT_EQ(read, written);
    EXPECT_TRUE(std::filesystem::exists(temp.path / "state.bin"));
    ::_wputenv_s(L"VIVURAZ_SIM_DIR", L"");
}

// A maker's DLL exporting _VivuRAZLib_Load@0 and the like, called in stdcall: every function is
// found and every argument arrives (a convention that did not match would leave the 32-bit
// stack unbalanced and the values wrong).
TEST(WindowsBinding, BindsStdcallDecoratedNames) {
    const auto library = LoadLibraryFunctions(L"vivuraz-stdcall.dll", CallingConvention::Stdcall);
    EXPECT_EQ(library.load(), 0);
    DeviceList list{};
    ASSERT_EQ(library.openDev(&list), 0);
    EXPECT_EQ(list.count, 1);
    EXPECT_EQ(list.device, 7);
    auto table = Pattern();
    ASSERT_EQ(library.accessConfigEEPROM(7, 1, table.data(), 128), 0);
    std::array<std::uint8_t, 128> read{};
    ASSERT_EQ(library.accessConfigEEPROM(7, 0, read.data(), 128), 0);
    EXPECT_EQ(read, table);
    EXPECT_EQ(library.accessConfigEEPROM(8, 0, read.data(), 128), kVivuRAZErrorNoSuchDevice);
    std::array<unsigned char, 3> registers{};
    ASSERT_EQ(library.accessRegister(7, 0, 0x07F0, registers.data(), 3), 0);
    EXPECT_EQ(registers, (std::array<unsigned char, 3>{0xF0, 0xF1, 0xF2}));
    EXPECT_EQ(library.unload(), 0);
}

TEST(WindowsBinding, NamesTheMissingFunction) {
    try {
        LoadLibraryFunctions(L"vivuraz-incomplete.dll", CallingConvention::Stdcall);
        FAIL() << "a DLL without VivuRAZLib_Unload was taken";
    } catch (const LibraryUnavailable& unavailable) {
        const std::string message = unavailable.what();
        EXPECT_NE(message.find("vivuraz-incomplete.dll has no function VivuRAZLib_Unload"),
                  std::string::npos)
            << message;
    }
}

// The DLL lies in the current folder, where the default search of LoadLibrary would find it;
// the binding looks only in the program's folder and the system folder.
TEST(WindowsBinding, NeverLoadsADllFromTheCurrentFolder) {
    wintest::TempFolder temp;
    std::filesystem::copy_file(wintest::ProgramFolder() / "vivuraz-stdcall.dll",
                               temp.path / "planted-vivuraz.dll");
    const auto before = std::filesystem::current_path();
    std::filesystem::current_path(temp.path);
    try {
        LoadLibraryFunctions(L"planted-vivuraz.dll", CallingConvention::Stdcall);
        ADD_FAILURE() << "the DLL in the current folder was loaded";
    } catch (const LibraryUnavailable& unavailable) {
        EXPECT_NE(std::string(unavailable.what()).find("cannot load planted-vivuraz.dll"),
                  std::string::npos)
            << unavailable.what();
    }
    // The control: the default search takes it, so the folder and file were right.
    const HMODULE planted = ::LoadLibraryW(L"planted-vivuraz.dll");
    EXPECT_NE(planted, nullptr);
    if (planted != nullptr) {
        ::FreeLibrary(planted);
    }
    std::filesystem::current_path(before);
}

}  // namespace
