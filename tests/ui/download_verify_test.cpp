// Every EEPROM write of the three downloads is read back: each fault the simulated library can
// fake (a byte stored changed, a write cut short, a read-back refused), against each download,
// with the boxes in order, the read in the journal after its write, and what the device holds.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "tests/ui/download_test_fixture.h"
#include "vivuraz/vivuraz_sim.h"

namespace downloadtest {
namespace {

using ::testing::ElementsAreArray;
using testsupport::AppErrorBox;
using testsupport::InformationBox;
using testsupport::ShownBox;

enum class Fault { Corrupt, Short, ReadBack };
enum class Eeprom { Config, Firmware };

struct VerifyCase {
    const char* name;
    Eeprom eeprom;
    Fault fault;
    int number;  // the offset changed, the bytes stored, or the read-back's code
};

constexpr int kReadBackCode = -9;

const VerifyCase kCases[] = {
    {"config write stores byte 5 changed", Eeprom::Config, Fault::Corrupt, 5},
    {"config write stores only 100 bytes", Eeprom::Config, Fault::Short, 100},
    {"config read-back refused", Eeprom::Config, Fault::ReadBack, kReadBackCode},
    {"firmware write stores byte 2 changed", Eeprom::Firmware, Fault::Corrupt, 2},
    {"firmware write stores only 3 bytes", Eeprom::Firmware, Fault::Short, 3},
    {"firmware read-back refused", Eeprom::Firmware, Fault::ReadBack, kReadBackCode},
};

void Arrange(const VerifyCase& c) {
    const int operation = c.eeprom == Eeprom::Config ? kVivuRAZSimConfig : kVivuRAZSimFirmware;
    switch (c.fault) {
        case Fault::Corrupt:
            ASSERT_EQ(VivuRAZSim_SetCorruptWrite(operation, c.number, 1), 0);
            break;
        case Fault::Short:
            ASSERT_EQ(VivuRAZSim_SetShortWrite(operation, c.number, 1), 0);
            break;
        case Fault::ReadBack:
            ASSERT_EQ(VivuRAZSim_SetReadbackFault(operation, c.number, 1), 0);
            break;
    }
}

// What an EEPROM that held `before` (0xFF past its end, as an erased one reads) keeps of
// `written` under the case's fault, when the fault is on that EEPROM.
Bytes Kept(const VerifyCase& c, Eeprom eeprom, const Bytes& written, const Bytes& before) {
    Bytes kept = written;
    if (c.eeprom != eeprom) {
        return kept;
    }
    if (c.fault == Fault::Corrupt) {
        kept[static_cast<std::size_t>(c.number)] ^= 0x01;
    } else if (c.fault == Fault::Short) {
        for (std::size_t i = static_cast<std::size_t>(c.number); i < kept.size(); ++i) {
            kept[i] = i < before.size() ? before[i] : 0xFF;
        }
    }
    return kept;
}

// The first offset where the device kept another byte than was written.
std::optional<std::size_t> FirstMismatch(const Bytes& written, const Bytes& kept) {
    const auto at = std::mismatch(written.begin(), written.end(), kept.begin()).first;
    if (at == written.end()) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(at - written.begin());
}

ShownBox Result(std::optional<std::size_t> mismatch, const std::string& success,
                const std::string& what) {
    if (mismatch) {
        return AppErrorBox("Verifying " + what + " is Failed ! (at byte " +
                           std::to_string(*mismatch) + ")");
    }
    return InformationBox(success);
}

std::string Access(const char* eeprom, int direction, std::size_t length, int result) {
    return std::string("VivuRAZLib_Q4870_Access") + eeprom +
           "EEPROM device=1 direction=" + std::to_string(direction) +
           " length=" + std::to_string(length) + " -> " + std::to_string(result);
}

class DownloadVerifyTest : public DownloadTest {};

TEST_F(DownloadVerifyTest, EachFaultAgainstEachDownload) {
    GiveRawFile(kRawAbc);
    const config::ConfigTable committedTable = CommittedTable();
    const Bytes committed(committedTable.bytes.begin(), committedTable.bytes.end());
    const Bytes erased(128, 0xFF);
    for (const VerifyCase& c : kCases) {
        for (const Button button :
             {Button::Configuration, Button::Firmware, Button::ConfigurationFirmware}) {
            SCOPED_TRACE(std::string(c.name) + ", " + Name(button));
            VivuRAZSim_Reset();
            VivuRAZSim_SetJournal(1);
            Arrange(c);
            prompts.Clear();
            Press(button);

            const bool firmware = button != Button::Configuration;
            const Bytes& table = button == Button::Firmware ? erased : committed;
            const Bytes keptTable = Kept(c, Eeprom::Config, table, erased);
            const Bytes keptImage = Kept(c, Eeprom::Firmware, kImageAbc, {});
            const bool configRefused = c.eeprom == Eeprom::Config && c.fault == Fault::ReadBack;
            const bool imageRefused = c.eeprom == Eeprom::Firmware && c.fault == Fault::ReadBack;

            std::vector<ShownBox> boxes = {
                Result(configRefused ? std::nullopt : FirstMismatch(table, keptTable),
                       firmware ? "Finish Downloading Configuration Table !"
                                : "Finish Downloading Configuration !",
                       "Configuration")};
            std::vector<std::string> journal = {
                simtest::kLoad, simtest::kOpen, Access("Config", 1, 128, 0),
                Access("Config", 0, 128, configRefused ? kReadBackCode : 0)};
            if (firmware) {
                boxes.push_back(
                    Result(imageRefused ? std::nullopt : FirstMismatch(kImageAbc, keptImage),
                           "Finish Downloading Firmware !", "Firmware"));
                journal.push_back(Access("Firmware", 1, 7, 0));
                journal.push_back(Access("Firmware", 0, 7, imageRefused ? kReadBackCode : 0));
            }
            journal.push_back(simtest::kUnload);

            EXPECT_THAT(prompts.boxes, ElementsAreArray(boxes));
            EXPECT_THAT(simtest::JournalLines(), ElementsAreArray(journal));
            EXPECT_EQ(ConfigEEPROM(1), keptTable);
            if (firmware) {
                EXPECT_EQ(FirmwareEEPROM(1, kImageAbc.size()), keptImage);
            }
            EXPECT_EQ(flags.commitOnly + flags.commitSucceeded + flags.firmwareImageBuilt, 0);
        }
    }
}

// A library that can never read back leaves every box as it always was: such a library could
// never verify, and the desktop program behaves as it did.
TEST_F(DownloadVerifyTest, ALibraryThatCantReadBackShowsTheUsualBoxes) {
    GiveRawFile(kRawAbc);
    VivuRAZSim_SetReadbackFault(kVivuRAZSimConfig, -4, kVivuRAZSimAlways);
    VivuRAZSim_SetReadbackFault(kVivuRAZSimFirmware, -4, kVivuRAZSimAlways);
    Press(Button::ConfigurationFirmware);
    EXPECT_THAT(prompts.boxes,
                ElementsAreArray({InformationBox("Finish Downloading Configuration Table !"),
                                  InformationBox("Finish Downloading Firmware !")}));
}

}  // namespace
}  // namespace downloadtest
