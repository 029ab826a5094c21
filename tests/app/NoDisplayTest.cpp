// The platform choice without a display, in a child process each (the choice is made once per
// process): the offscreen platform is taken only when no display is named, and the print-setup
// dialog then takes the current settings.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/DisplayChoice.h"
#include "platform/Printer.h"

namespace
{

// Called inside each EXPECT_EXIT statement, so the variables are cleared in the child alone.
// Without it the display of the machine that runs the tests would decide the outcome.
void Unset()
{
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("QT_QPA_PLATFORM");
}

} // namespace

TEST(NoDisplay, OffscreenIsChosenOnlyWhenNoDisplayIsNamed)
{
    struct Case {
        const char* name;
        const char* value; // null: all three unset
        bool chosen;
    };
    // A variable set to an empty string names no display, so the last row still expects the
    // choice. With QT_QPA_PLATFORM already set the function must report false even though the
    // value is "offscreen": the platform was then asked for, not chosen here.
    const Case cases[] = {{nullptr, nullptr, true},
                          {"DISPLAY", ":7", false},
                          {"WAYLAND_DISPLAY", "wayland-1", false},
                          {"QT_QPA_PLATFORM", "offscreen", false},
                          {"DISPLAY", "", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name ? c.name : "none");
        // The child can answer only through its exit code. Zero means that the returned value and
        // OffscreenForWantOfDisplay() both match the row, and that a choice made also left
        // "offscreen" in QT_QPA_PLATFORM.
        EXPECT_EXIT(
            {
                Unset();
                if (c.name)
                    setenv(c.name, c.value, 1);
                const bool chosen = ChooseOffscreenWithoutDisplay();
                const char* platform = std::getenv("QT_QPA_PLATFORM");
                const bool offscreen = platform && std::string(platform) == "offscreen";
                std::exit(chosen == c.chosen && OffscreenForWantOfDisplay() == c.chosen &&
                                  (!c.chosen || offscreen)
                              ? 0
                              : 1);
            },
            ::testing::ExitedWithCode(0), "");
    }
}

TEST(NoDisplay, ThePrintSetupDialogTakesTheCurrentSettings)
{
    // With no handler set and no display, the dialog must return 1 without waiting for a user.
    // Three copies are set beforehand so that a reset of the settings would show.
    EXPECT_EXIT(
        {
            Unset();
            ChooseOffscreenWithoutDisplay();
            SetPrintSetupHandler(nullptr);
            PrinterEntry printer;
            printer.deviceName = kFilePrinterName;
            printer.driverName = kFilePrinterDriver;
            printer.portName = kFilePrinterPort;
            PrinterDevMode devMode;
            devMode.copies = 3;
            const int answer = RunPrintSetupDialog(&printer, &devMode);
            std::exit(answer == 1 && devMode.copies == 3 && printer.deviceName == kFilePrinterName
                          ? 0
                          : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
