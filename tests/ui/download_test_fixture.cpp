/*
 * Implements the download fixture's helpers. Press wraps the fixture's own table, form and flags
 * with the chosen prompts in one DialogState and runs the procedure of the pressed button. The
 * other helpers prepare the raw firmware file, build the expected table, and afterwards read what
 * the simulated library holds and which files the working folder holds. Each EEPROM reader loads
 * the library before its access.
 */
#include "tests/ui/download_test_fixture.h"

#include <algorithm>
#include <filesystem>

#include "config/form_commit.h"
#include "ui/download_procedures.h"
#include "vivuraz/vivuraz.h"
#include "vivuraz/vivuraz_sim.h"

namespace downloadtest {

DownloadTest::DownloadTest() {
    // The journal is on from construction, so JournalLines lists every library call a procedure
    // made, starting with the load.
    VivuRAZSim_SetJournal(1);
}

const char* Name(Button button) {
    switch (button) {
        case Button::Configuration:
            return "Update Configuration";
        case Button::Firmware:
            return "Update Firmware";
        case Button::ConfigurationFirmware:
            return "Update Configuration / Firmware";
    }
    // Reached only by a value outside the three enumerators; it gives an empty trace name.
    return "";
}

void DownloadTest::Press(Button button, platform::Prompts& person) {
    // The state refers to the fixture's members, so tests read the results from `table`, `form`
    // and `flags` after the call.
    const ui::DialogState state{table, form, flags, person};
    switch (button) {
        case Button::Configuration:
            ui::RunUpdateConfiguration(input, state);
            break;
        case Button::Firmware:
            // Update Firmware gets only the path and not the form input, so an invalid field
            // cannot stop it.
            ui::RunUpdateFirmware(binText, state);
            break;
        case Button::ConfigurationFirmware:
            ui::RunUpdateConfigurationFirmware(input, binText, state);
            break;
    }
}

config::ConfigTable DownloadTest::CommittedTable() const {
    // Commits against a fresh startup form state rather than the `form` member, so the expected
    // table does not depend on earlier presses.
    return config::CommitForm(input, config::StartupFormState()).table;
}

void DownloadTest::GiveRawFile(const Bytes& raw) {
    // The raw file lies in the working folder, so it appears in every WorkingFiles list as
    // "firmware.bin".
    testsupport::WriteBytes(work / "firmware.bin", raw);
    binText = (work / "firmware.bin").string();
}

Bytes DownloadTest::ConfigEEPROM(std::int32_t reference) const {
    Bytes content(128);
    VivuRAZLib_Load();
    // 128 bytes, the config EEPROM length that every journal line records; a failed read fails the
    // test but still returns the zero-filled buffer.
    EXPECT_EQ(VivuRAZLib_Q4870_AccessConfigEEPROM(reference, 0, content.data(), 128), 0);
    return content;
}

Bytes DownloadTest::FirmwareEEPROM(std::int32_t reference, std::size_t length) const {
    Bytes content(length);
    VivuRAZLib_Load();
    EXPECT_EQ(VivuRAZLib_Q4870_AccessFirmwareEEPROM(reference, 0, content.data(),
                                                    static_cast<std::int32_t>(length)),
              0);
    return content;
}

std::vector<std::string> DownloadTest::WorkingFiles() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(work.path())) {
        names.push_back(entry.path().filename().string());
    }
    // The order of directory_iterator is unspecified; sorting lets tests compare the names
    // alphabetically with ElementsAre.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace downloadtest
