// morlind-cli.exe as a production script on Windows runs it: each case a process with its
// arguments as UTF-8 (a working folder named outside the code page), its output captured whole,
// the simulated vivuraz.dll beside it and its state folder in the test's temporary folder.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/windows_command_line.h"
#include "tests/vivuraz/windows/windows_temp_folder.h"
#include "vivuraz/vivuraz.h"
#include "vivuraz/vivuraz_sim.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

const std::string kExampleIni =
    "[usb_config]\r\nvendor_id = E1D0\r\nproduct_id = 4870\r\ndevice_revision = 0210\r\n"
    "serial_number = 00A1B2C3D4E5F601\r\nmanufacturer_string = Brelcom\r\n"
    "product_string = BR4870-Bridge\r\nhighest_speed = High";

struct Outcome {
    DWORD exitCode = 0;
    std::string out;
    std::string err;
};

std::string Content(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Put(const fs::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
}

std::wstring Wide(const std::string& utf8) {
    return fs::path(std::u8string(utf8.begin(), utf8.end())).wstring();
}

HANDLE Inheritable(const fs::path& file, DWORD access, DWORD disposition) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    return ::CreateFileW(file.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                         disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

class CliProcess : public ::testing::Test {
  protected:
    CliProcess() {
        fs::create_directory(work);
        fs::create_directory(state);
        ::_wputenv_s(L"VIVURAZ_SIM_DIR", state.c_str());
        // The device locks in the test's folder, not the user's.
        ::_wputenv_s(L"XDG_RUNTIME_DIR", temp.path.c_str());
        Put(work / "example.ini", kExampleIni);
    }
    ~CliProcess() override {
        ::_wputenv_s(L"VIVURAZ_SIM_DIR", L"");
        ::_wputenv_s(L"XDG_RUNTIME_DIR", L"");
    }

    // morlind-cli.exe (or `program`) started in the working folder, `input` on its standard
    // input, its output going to NAME.out and NAME.err in the temporary folder.
    struct Started {
        PROCESS_INFORMATION process{};
        std::string name;
    };
    Started Start(const std::string& name, const std::vector<std::string>& arguments,
                  const std::string& input = "",
                  const fs::path& program = wintest::ProgramFolder() / "morlind-cli.exe") {
        std::wstring line = platform::QuotedArgument(program.wstring());
        for (const std::string& argument : arguments) {
            line += L" " + platform::QuotedArgument(Wide(argument));
        }
        Put(temp.path / (name + ".in"), input);
        HANDLE in = Inheritable(temp.path / (name + ".in"), GENERIC_READ, OPEN_EXISTING);
        HANDLE out = Inheritable(temp.path / (name + ".out"), GENERIC_WRITE, CREATE_ALWAYS);
        HANDLE err = Inheritable(temp.path / (name + ".err"), GENERIC_WRITE, CREATE_ALWAYS);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = in;
        startup.hStdOutput = out;
        startup.hStdError = err;
        Started started{{}, name};
        if (!::CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                              work.c_str(), &startup, &started.process)) {
            ADD_FAILURE() << "cannot start " << wintest::Utf8(program);
        }
        for (HANDLE handle : {in, out, err}) {
            ::CloseHandle(handle);
        }
        return started;
    }

    // Waits for a started program and takes what it wrote.
    Outcome Finish(const Started& started) {
        Outcome outcome;
        outcome.exitCode = 999;
        if (started.process.hProcess != nullptr) {
            ::WaitForSingleObject(started.process.hProcess, INFINITE);
            ::GetExitCodeProcess(started.process.hProcess, &outcome.exitCode);
            ::CloseHandle(started.process.hThread);
            ::CloseHandle(started.process.hProcess);
        }
        outcome.out = Content(temp.path / (started.name + ".out"));
        outcome.err = Content(temp.path / (started.name + ".err"));
        return outcome;
    }

    Outcome Run(const std::vector<std::string>& arguments, const std::string& input = "",
                const fs::path& program = wintest::ProgramFolder() / "morlind-cli.exe") {
        return Finish(Start("run", arguments, input, program));
    }

    // What device 1's configuration EEPROM holds, read through the library.
    static Bytes ConfigEEPROM() {
        Bytes table(128);
        DeviceList list{};
        EXPECT_EQ(VivuRAZLib_Load(), 0);
        EXPECT_EQ(VivuRAZLib_OpenDev(&list), 0);
        EXPECT_EQ(VivuRAZLib_Q4870_AccessConfigEEPROM(list.device, 0, table.data(), 128), 0);
        VivuRAZLib_Unload();
        return table;
    }

    wintest::TempFolder temp;
    fs::path work = temp.path / L"Arbeit-Ω";
    fs::path state = temp.path / "state";
};

TEST_F(CliProcess, ChecksAnIniAndShowsTheVersion) {
    const Outcome check = Run({"check", "example.ini"});
    EXPECT_EQ(check.exitCode, 0u) << check.err;
    const Outcome version = Run({"version"});
    EXPECT_EQ(version.exitCode, 0u) << version.err;
    EXPECT_FALSE(version.out.empty());
    const Outcome refused = Run({"check", "missing.ini"});
    EXPECT_EQ(refused.exitCode, 2u) << refused.err;
    EXPECT_NE(refused.err.find("missing.ini"), std::string::npos) << refused.err;
}

// An image written to standard output keeps every byte: no line feed becomes CR LF.
TEST_F(CliProcess, StandardOutputIsBinary) {
    const std::string raw = "a\nb\r\n\x1a";
    Put(work / "raw.bin", raw);
    const Outcome image = Run({"image", "raw.bin"});
    ASSERT_EQ(image.exitCode, 0u) << image.err;
    const Outcome fromInput = Run({"image", "-"}, raw);
    ASSERT_EQ(fromInput.exitCode, 0u) << fromInput.err;
    EXPECT_EQ(image.out.size(), raw.size() + 4);
    EXPECT_EQ(image.out.substr(2, raw.size()), raw);
    EXPECT_EQ(fromInput.out, image.out);
}

// A write read back and verified, then the device's table read back into an INI file named
// outside the code page, replacing an older one whole. (Paths in the test are wide: a narrow
// name would pass through the code page.)
TEST_F(CliProcess, WritesVerifiesAndReadsTheConfigBack) {
    const Outcome write = Run({"write", "--config", "example.ini"});
    ASSERT_EQ(write.exitCode, 0u) << write.err;
    EXPECT_NE(write.out.find("configuration written, read back and verified"), std::string::npos)
        << write.out;
    const Outcome verify = Run({"verify", "--config", "example.ini"});
    EXPECT_EQ(verify.exitCode, 0u) << verify.out << verify.err;

    Put(work / L"gelesen-Ω.ini", "old");
    const Outcome read = Run({"read", "config", "--ini", "gelesen-Ω.ini"});
    ASSERT_EQ(read.exitCode, 0u) << read.err;
    const std::string ini = Content(work / L"gelesen-Ω.ini");
    EXPECT_NE(ini.find("serial_number = 00A1B2C3D4E5F601"), std::string::npos) << ini;
    for (const auto& entry : fs::directory_iterator(work)) {
        EXPECT_EQ(entry.path().extension(), fs::path(".ini")) << wintest::Utf8(entry.path());
    }
}

// A pool in a SQLite store in a folder named outside the code page, and a unit written with the
// pool's next serial, which the device then holds.
TEST_F(CliProcess, PoolOnSqliteGivesTheNextSerial) {
    const std::string db = wintest::Utf8(temp.path / L"Linie-Ω.db");
    const Outcome created = Run({"--db", db, "pool", "create", "line1", "--prefix", "00a1b2c3d",
                                 "--first", "0", "--last", "0FF"});
    ASSERT_EQ(created.exitCode, 0u) << created.err;
    const Outcome unit = Run({"--db", db, "--json", "write", "--config", "example.ini",
                              "--serial-from", "line1", "--station", "bench-3"});
    ASSERT_EQ(unit.exitCode, 0u) << unit.err;
    EXPECT_NE(unit.out.find("\"serial\":\"00A1B2C3D000\""), std::string::npos) << unit.out;
    const Bytes table = ConfigEEPROM();
    EXPECT_EQ(std::string(table.begin() + 4, table.begin() + 16), "00A1B2C3D000");
    const Outcome shown = Run({"--db", db, "pool", "show", "line1"});
    EXPECT_NE(shown.out.find("next 00A1B2C3D001"), std::string::npos) << shown.out;
}

std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// A gang: each board written by a program of its own, each with a serial of its own from one
// pool, their events merged into this program's output.
TEST_F(CliProcess, AGangWritesEveryBoardWithASerialOfItsOwn) {
    ASSERT_EQ(VivuRAZSim_Attach(3), 0);
    const std::string db = wintest::Utf8(temp.path / "line.db");
    ASSERT_EQ(Run({"--db", db, "pool", "create", "line1", "--prefix", "00a1b2c3d", "--first", "0",
                   "--last", "0FF"})
                  .exitCode,
              0u);
    const Outcome gang = Run({"--db", db, "--json", "write", "--device", "all", "--config",
                              "example.ini", "--serial-from", "line1", "--station", "bench-3"});
    ASSERT_EQ(gang.exitCode, 0u) << gang.out << gang.err;
    EXPECT_EQ(Count(gang.out, "\"event\":\"device_result\""), 3u) << gang.out;
    EXPECT_NE(gang.out.find("\"passed\":3"), std::string::npos) << gang.out;
    for (const char* serial : {"00A1B2C3D000", "00A1B2C3D001", "00A1B2C3D002"}) {
        // Its serial event, its device's result and the summary.
        EXPECT_EQ(Count(gang.out, std::string("\"serial\":\"") + serial + "\""), 3u)
            << serial << " in " << gang.out;
    }
    const Outcome listed = Run({"--db", db, "pool", "show", "line1"});
    EXPECT_NE(listed.out.find("next 00A1B2C3D003"), std::string::npos) << listed.out;

    const Outcome two = Run({"read", "config", "--device", "1-3,1-1", "--ini", "boards"});
    EXPECT_EQ(two.exitCode, 0u) << two.out << two.err;
    EXPECT_NE(two.out.find("2 devices: 2 passed, 0 failed"), std::string::npos) << two.out;
    EXPECT_NE(Content(work / "boards" / "1-3.ini").find("serial_number = 00A1B2C3D00"),
              std::string::npos);
    EXPECT_FALSE(fs::exists(work / "boards" / "1-2.ini"));
}

// A firmware whose write takes seconds, in big.bin.
void SlowFirmware(const fs::path& work) {
    std::string firmware(65535, '\0');
    for (std::size_t i = 0; i < firmware.size(); ++i) {
        firmware[i] = static_cast<char>(i * 13);
    }
    Put(work / "big.bin", firmware);
    ASSERT_EQ(VivuRAZSim_SetTiming(1'000'000), 0);
}

// Once a program holds the device's lock: its lock file names the holder.
bool Held(const fs::path& locks, const std::string& key) {
    const fs::path lock = locks / "morlind" / ("device-" + key + ".lock");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!(fs::exists(lock) && fs::file_size(lock) > 0)) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// A device serves one program at a time: a second one finds it busy, named by its holder.
TEST_F(CliProcess, ADeviceInUseIsBusyForASecondProgram) {
    SlowFirmware(work);
    const Started holder = Start("holder", {"write", "--device", "1-1", "--firmware", "big.bin"});
    ASSERT_TRUE(Held(temp.path, "1-1"));
    const Outcome busy = Run({"version", "--device", "1-1"});
    EXPECT_EQ(busy.exitCode, 3u) << busy.err;
    EXPECT_NE(busy.err.find("device 1-1 is busy (held by "), std::string::npos) << busy.err;
    const Outcome held = Finish(holder);
    EXPECT_EQ(held.exitCode, 0u) << held.err;
    EXPECT_EQ(Run({"version", "--device", "1-1"}).exitCode, 0u);
}

// A gang's program that dies takes its devices' programs with it: no board is left being
// written by a program nobody waits for, and the devices are free at once.
TEST_F(CliProcess, AGangThatDiesEndsItsDevicesPrograms) {
    ASSERT_EQ(VivuRAZSim_Attach(2), 0);
    SlowFirmware(work);
    const Started gang = Start("gang", {"write", "--device", "all", "--firmware", "big.bin"});
    ASSERT_TRUE(Held(temp.path, "1-1"));
    ASSERT_TRUE(Held(temp.path, "1-2"));
    ASSERT_TRUE(::TerminateProcess(gang.process.hProcess, 9));
    EXPECT_EQ(Finish(gang).exitCode, 9u);
    for (const char* key : {"1-1", "1-2"}) {
        const Outcome free = Run({"version", "--device", key, "--wait-device", "2"});
        EXPECT_EQ(free.exitCode, 0u) << key << ": " << free.err;
    }
}

TEST_F(CliProcess, PostgresqlStoreIsLinuxOnly) {
    const Outcome refused =
        Run({"--db", "postgresql://line@db.example/production", "pool", "list"});
    EXPECT_EQ(refused.exitCode, 8u);
    EXPECT_NE(refused.err.find("the PostgreSQL store is Linux-only"), std::string::npos)
        << refused.err;
}

// morlind-cli.exe copied alone into a folder, so that only the current folder holds a
// vivuraz.dll: the default search would load it; the program must not.
TEST_F(CliProcess, NeverLoadsAVivurazDllFromTheCurrentFolder) {
    const fs::path alone = temp.path / "alone";
    fs::create_directory(alone);
    fs::copy_file(wintest::ProgramFolder() / "morlind-cli.exe", alone / "morlind-cli.exe");
    fs::copy_file(wintest::ProgramFolder() / "vivuraz.dll", work / "vivuraz.dll");
    const Outcome write = Run({"write", "--config", "example.ini"}, "", alone / "morlind-cli.exe");
    EXPECT_EQ(write.exitCode, 3u) << write.out << write.err;
    EXPECT_NE(write.err.find("vivuraz.dll"), std::string::npos) << write.err;
    EXPECT_FALSE(fs::exists(state / "state.bin"));
}

TEST_F(CliProcess, AMissingFunctionIsNamed) {
    const fs::path maker = temp.path / "maker";
    fs::create_directory(maker);
    fs::copy_file(wintest::ProgramFolder() / "morlind-cli.exe", maker / "morlind-cli.exe");
    fs::copy_file(wintest::ProgramFolder() / "vivuraz-incomplete.dll", maker / "vivuraz.dll");
    const Outcome version = Run({"version"}, "", maker / "morlind-cli.exe");
    EXPECT_EQ(version.exitCode, 3u) << version.out << version.err;
    EXPECT_NE(version.err.find("has no function VivuRAZLib_Unload"), std::string::npos)
        << version.err;
}

}  // namespace
