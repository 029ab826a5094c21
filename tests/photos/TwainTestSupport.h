// What the scanner tests share: a fake of the panel side of an acquisition over a real
// headless window, the environment our manager reads, and reading the files it leaves.
#pragma once

#include "photos/TwainAcquire.h"
#include "photos/UtilTWAIN.h"
#include "platform/WindowHost.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The window under the acquisition; custom messages run the test's hook inside the loop.
class TwainWindow : public WindowHandler
{
  public:
    std::vector<uint32_t> handled;
    std::function<void(uint32_t, uintptr_t, intptr_t)> onMessage;
    intptr_t HandleMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) override
    {
        handled.push_back(message);
        if (onMessage)
            onMessage(message, wParam, lParam);
        return 0;
    }
};

class FakeTwainPanel : public TwainPanelHost
{
  public:
    FakeTwainPanel();
    ~FakeTwainPanel() override;

    WindowHost* OwnerWindow() override { return &host; }
    TwainAppFields Fields() override;
    void ShowMessage(int number) override { messages.push_back(number); }
    void CloseBusyMessage() override
    {
        ++busyClosed;
        closeBlockedAtClose = closeBlocked.load();
    }
    void ShowNotice(const char* text, const char*) override { notices.emplace_back(text); }
    bool FreeSpace(uint64_t* bytes) override
    {
        if (!freeKnown)
            return false;
        *bytes = freeBytes;
        return true;
    }
    bool StartLoader(const PhotoFileRecord* records, int count) override
    {
        ++loaderStarts;
        if (!listGrows)
            return false;
        for (int i = 0; i < count; ++i)
            loaded.push_back(records[i]);
        return true;
    }

    TempDir temps;   // the per-user Temps
    TempDir work;    // manifest, trace, SANE configuration
    std::string driversFolder;
    TwainWindow window;
    WindowHost host;
    TwainPanelState panel;
    std::atomic<int32_t> closeBlocked{0};
    int32_t imageCount = 0;
    int32_t tooSmall = 0;
    int32_t tooElongated = 0;
    int minimum = 321;
    bool freeKnown = false;
    uint64_t freeBytes = 0;
    bool listGrows = true;
    std::vector<int> messages;
    std::vector<std::string> notices;
    std::vector<PhotoFileRecord> loaded;
    int busyClosed = 0;
    int closeBlockedAtClose = -1;
    int loaderStarts = 0;
};

// Environment of one acquisition through our manager: the file-source manifest (empty: none),
// the scripted selection, the trace file, the SANE configuration (the virtual test scanner)
// and the options of a scan without its dialog.
class TwainRun
{
  public:
    TwainRun(FakeTwainPanel& panel, const std::string& manifest, const char* select,
             const char* autoscan = nullptr);
    // The trace lines, one per call, each "NAME rc" (failures carry their kind).
    std::vector<std::string> Trace() const;

  private:
    std::string tracePath_;
    std::vector<std::unique_ptr<ScopedEnv>> env_;
};

std::string ReadFileBytes(const std::string& path);
bool FileExists(const std::string& path);
uint32_t U32At(const std::string& bytes, size_t at);
uint16_t U16At(const std::string& bytes, size_t at);
// The 24-bit file row size of a width.
size_t BmpRowBytes(int width);
// The blue, green, red bytes of image pixel (x, y) (y from the top) in a TEMP file.
const uint8_t* BmpPixel(const std::string& file, int width, int height, int x, int y);
