// Fuzz target of the user-interface definition reader: any bytes as ui.def, built into the
// engine and its first panel shown.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "ui/UtilUI.h"

#include "FuzzScratch.h"

namespace
{
// Drives the interface engine without a real window: NullWindow reports fixed sizes and discards
// drawing. Each input is written over the same scratch file, loaded by UtilUI, and then up to four
// panels get a mouse press, a release and a character key.
class NullWindow : public UiWindow
{
  public:
    SIZE GetOuterSize() override { return {100, 100}; }
    SIZE GetClientSize() override { return {100, 100}; }
    SIZE GetDesktopSize() override { return {1920, 1080}; }
    bool MoveWindow(int, int, int, int) override { return true; }
    void Present(const DibSurface&, const RECT&, const RECT&, const RECT*) override {}
    uint32_t GetModifiers() override { return 0; }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = FuzzScratchFolder("ui") + "ui.def";
    {
        // The enclosing block closes the stream, so the bytes have reached the file before UtilUI
        // opens it.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    NullWindow window;
    UtilUI ui(&window, path.c_str());
    int32_t event[8];
    // Panels count from 1; a definition without panels skips the loop.
    for (int n = 1; n <= ui.PanelCount() && n <= 4; ++n) {
        ui.ShowPanel(n, 0);
        ui.HandleMouse(event, {10, 10}, UI_INPUT_DOWN, 1, 0);
        ui.HandleMouse(event, {10, 10}, UI_INPUT_UP, 1, 0);
        ui.HandleKey(event, 'a', UI_INPUT_CHAR, 0);
    }
    return 0;
}
