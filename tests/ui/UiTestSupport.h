// Helpers of the engine's tests: a recording window, small picture files written in code, canvas
// probes and a PNG writer for screenshots.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "ui/UtilUI.h"

class FakeWindow : public UiWindow
{
  public:
    SIZE outer{400, 300};
    SIZE client{400, 300};
    SIZE desktop{1920, 1080};
    bool moveFails = false;
    RECT moved{};
    int presents = 0;
    RECT lastPresent{};
    uint32_t modifiers = 0;

    SIZE GetOuterSize() override { return outer; }
    SIZE GetClientSize() override { return client; }
    SIZE GetDesktopSize() override { return desktop; }
    bool MoveWindow(int left, int top, int width, int height) override
    {
        if (moveFails)
            return false;
        moved = {left, top, left + width, top + height};
        outer = {width, height};
        client = {width, height};
        return true;
    }
    void Present(const DibSurface&, const RECT& dst, const RECT&, const RECT*) override
    {
        ++presents;
        lastPresent = dst;
    }
    uint32_t GetModifiers() override { return modifiers; }
};

struct Rgb {
    uint8_t r, g, b;
    bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};

// A solid 24-bit BMP of w x h.
void WriteSolidBmp(const std::filesystem::path& path, int w, int h, Rgb color);
// A 32-bit Targa: opaque `color` inside the inner rectangle, fully transparent elsewhere.
void WriteFrameTga(const std::filesystem::path& path, int w, int h, Rgb color, int border);
void WriteText(const std::filesystem::path& path, const std::string& text);
Rgb Probe(const DibSurface& canvas, int x, int y);
// Writes the canvas as an uncompressed PNG.
bool WritePng(const DibSurface& canvas, const std::filesystem::path& path);

// A fresh folder under the build folder for one test.
std::filesystem::path TestFolder(const std::string& name);
