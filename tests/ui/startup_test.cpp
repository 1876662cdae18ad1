// What the first paint of the dialogs costs a start-up: the program's pictures and the group
// boxes are drawn without Qt loading its image format plugins (GIF, ICO, JPEG and their
// libraries) to ask each whether it reads a PNG. A program of its own with one test, so that
// nothing painted before has loaded them already.

#include <gtest/gtest.h>
#include <link.h>

#include <string>
#include <vector>

#include "tests/ui/every_dialog.h"

namespace {

std::vector<std::string> LoadedImageFormatPlugins() {
    std::vector<std::string> plugins;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* found) {
            const std::string name = info->dlpi_name ? info->dlpi_name : "";
            if (name.find("/imageformats/") != std::string::npos) {
                static_cast<std::vector<std::string>*>(found)->push_back(name);
            }
            return 0;
        },
        &plugins);
    return plugins;
}

TEST(StartupTest, DialogsPaintWithoutLoadingImageFormatPlugins) {
    testsupport::EveryDialog dialogs;
    for (platform::qt::Dialog* dialog : dialogs.Shown()) {
        ASSERT_TRUE(dialog->isVisible());
        EXPECT_FALSE(dialog->grab().isNull());
        dialog->windowIcon().pixmap(64, 64);
    }
    EXPECT_EQ(LoadedImageFormatPlugins(), std::vector<std::string>{});
}

}  // namespace
