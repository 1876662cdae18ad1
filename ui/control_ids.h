#pragma once

// Identifiers of the dialog templates, their controls and the resources, as the templates
// number them, and the one map from the configuration's fields to the form's controls.

#include "config/field_rules.h"

namespace ui {

// Templates and resources.
inline constexpr int kMainDialogTemplateId = 133;
inline constexpr int kAboutDialogTemplateId = 142;
inline constexpr int kAppIconResource = 144;
inline constexpr int kLogoBitmapResource = 147;
inline constexpr int kAboutBoxString = 101;

// The system menu's About entry.
inline constexpr unsigned kAboutCommand = 0x0010;

// Main dialog, template 133.
inline constexpr int kVendorIdEdit = 1062;
inline constexpr int kDeviceRevisionEdit = 1063;
inline constexpr int kProductIdEdit = 1064;
inline constexpr int kManufacturerEdit = 1067;
inline constexpr int kProductStringEdit = 1068;
inline constexpr int kSerialNumberEdit = 1071;
inline constexpr int kSpeedList = 1077;
inline constexpr int kPowerList = 1079;
inline constexpr int kLanguageList = 1080;
inline constexpr int kIniBrowseButton = 1061;
inline constexpr int kLoadButton = 1072;
inline constexpr int kIniPathBox = 1083;
inline constexpr int kBinBrowseButton = 1084;
inline constexpr int kBinPathBox = 1089;
inline constexpr int kUpdateConfigurationFirmwareButton = 1090;
inline constexpr int kSaveAndLoadButton = 1101;
inline constexpr int kClearButton = 1107;
inline constexpr int kUpdateFirmwareButton = 1112;
inline constexpr int kUpdateConfigurationButton = 1113;
inline constexpr int kDebugButton = 1120;
inline constexpr int kShowFwVersionButton = 1129;

// About box, template 142.
inline constexpr int kAboutOkButton = 1;

// The control of the main dialog that shows a field of the configuration.
constexpr int ControlFor(config::TextField field) {
    switch (field) {
        case config::TextField::VendorId:
            return kVendorIdEdit;
        case config::TextField::ProductId:
            return kProductIdEdit;
        case config::TextField::DeviceRevision:
            return kDeviceRevisionEdit;
        case config::TextField::SerialNumber:
            return kSerialNumberEdit;
        case config::TextField::ManufacturerString:
            return kManufacturerEdit;
        case config::TextField::ProductString:
            break;
    }
    return kProductStringEdit;
}

constexpr int ControlFor(config::ChoiceField field) {
    switch (field) {
        case config::ChoiceField::HighestSpeed:
            return kSpeedList;
        case config::ChoiceField::LanguageId:
            return kLanguageList;
        case config::ChoiceField::PowerMode:
            break;
    }
    return kPowerList;
}

inline int ControlFor(const config::FormField& field) {
    return std::visit([](auto each) { return ControlFor(each); }, field);
}

}  // namespace ui
