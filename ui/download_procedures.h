#pragma once

// The three download buttons of the main dialog: "Update Configuration", "Update Firmware" and
// "Update Configuration / Firmware". Each prepares its data, loads the device library, writes
// the first device's EEPROMs, shows each result and unloads the library. The dialog hands over
// the values it holds when the button is pressed: the form's texts, the "Bin File Directory"
// box's text, and its table, form state and the three flags, which the procedures set and clear.

#include <string>

#include "config/form_input.h"
#include "programming/device_session.h"
#include "ui/form_procedures.h"

namespace ui {

// Every write the library reports as done is read back: bytes that differ replace the write's
// success box with "Verifying ... is Failed ! (at byte N)", and the procedure goes on as after
// a failed write of that kind. A library that can't read back leaves the boxes as they were.
// (`check` is for measuring what the read-back costs; the dialog always reads back.)

// Commits the form and writes the committed table to the configuration EEPROM.
// Ends with commitOnly and commitSucceeded at 0.
void RunUpdateConfiguration(const config::FormInput& input, DialogState state,
                            programming::WriteCheck check = programming::WriteCheck::ReadBack);

// Builds the firmware image of `binFileText` and "UnConfig_Rom.bin", erases the table and writes
// the erased table, then the image. Never reads the form; ends with firmwareImageBuilt at 0.
void RunUpdateFirmware(const std::string& binFileText, DialogState state,
                       programming::WriteCheck check = programming::WriteCheck::ReadBack);

// Commits the form, builds the firmware image and "Config_Rom.bin", and writes the committed
// table, then the image. Ends with all three flags at 0.
void RunUpdateConfigurationFirmware(
    const config::FormInput& input, const std::string& binFileText, DialogState state,
    programming::WriteCheck check = programming::WriteCheck::ReadBack);

}  // namespace ui
