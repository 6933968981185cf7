// Windows' reserved device names, which open a console, a port or nothing at all: the one
// rule that says which paths name one, and a state at such a path refused before anything
// is opened.

#include <gtest/gtest.h>

#include <string>

#include "DeviceNames.h"
#include "ExclusiveFile.h"
#include "StateError.h"

namespace valdrake {
namespace {

TEST(DeviceNames, TheReservedNamesInAnyCaseWithAnyExtensionInAnyFolder) {
    const struct {
        const char* path;
        bool device;
    } cases[] = {
        {"CON", true},
        {"con.zst", true},
        {"Con.state.zst", true},
        {"CONIN$", true},
        {"conout$.zs1", true},
        {"PRN", true},
        {"aux.srm", true},
        {"NUL", true},
        {"nul.", true},
        {"NUL .zst", true},
        {"COM1", true},
        {"com9.zst", true},
        {"LPT1", true},
        {"Lpt9.mst", true},
        {"COM\xC2\xB9.zst", true},
        {"C:\\games\\snes\\CON.zst", true},
        {"saves/nul.zst", true},
        {"C:aux", true},
        {"\\\\.\\COM1", true},
        // Files: names that only begin like a device, ports beyond 1-9, a device name in
        // the folder, and a path that Windows takes as it is.
        {"CONSOLE.zst", false},
        {"CON1.zst", false},
        {"NULL", false},
        {"COM10", false},
        {"LPT0.zst", false},
        {"COM", false},
        {"CONIN", false},
        {"xCON.zst", false},
        {"CON\\game.zst", false},
        {"\\\\?\\C:\\saves\\CON.zst", false},
        {"valdrake.zst", false},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NamesDevice(c.path), c.device) << c.path;
    }
}

#ifdef _WIN32
// Opened, CON would be the console: the state is refused in the program's words.
TEST(DeviceNames, AStateNamedLikeADeviceIsRefusedBeforeItIsOpened) {
    for (const char* path : {"CON", "nul.zst", "CONOUT$", "COM1.zst"}) {
        try {
            ExclusiveFile file(path, ExclusiveFile::Mode::ReadWrite);
            ADD_FAILURE() << path << " was opened";
        } catch (const StateError& error) {
            EXPECT_EQ(error.kind(), StateErrorKind::CannotOpen) << path;
            EXPECT_EQ(std::string(error.what()), std::string("Cannot open file ") + path);
            EXPECT_EQ(error.reason(), "it names a device, not a save state") << path;
        }
    }
}
#endif

}  // namespace
}  // namespace valdrake
