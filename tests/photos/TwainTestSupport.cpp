/*
 * Gives the scan tests a panel with its own window and folders, the environment for a run, and
 * readers for the bitmaps that come out. A test builds the panel first and then a run on it, since
 * the run puts its trace and manifest in the panel's work folder. The file readers do no bounds
 * checks, so a test checks the size before it looks at header fields or pixels.
 */
#include "TwainTestSupport.h"

#include <fstream>
#include <sstream>
#include <cstdio>
#include <sys/stat.h>

FakeTwainPanel::FakeTwainPanel() : driversFolder(KESTROVA_INSTALL_DIR "/drivers/")
{
    EXPECT_TRUE(host.Create(&window, "scan", 320, 200));
    host.SetQuitOnDestroy(false);
}

FakeTwainPanel::~FakeTwainPanel()
{
    host.Destroy();
}

// The pointers lead into this panel, so it must outlive whatever uses the result.
TwainAppFields FakeTwainPanel::Fields()
{
    TwainAppFields f;
    f.closeBlocked = &closeBlocked;
    f.imageCount = &imageCount;
    f.tooSmall = &tooSmall;
    f.tooElongated = &tooElongated;
    f.driversFolder = driversFolder;
    f.tempFolder = temps.Path();
    f.minimumWidth = minimum;
    f.minimumHeight = minimum;
    f.diskError = "disk full";
    f.paletteError = "palette refused";
    f.transferModeError = "transfer mode refused";
    f.programTitle = "Kestrova";
    return f;
}

// The scanner library reads its configuration folder once per process: one folder for all
// runs, listing SANE's virtual test scanner, removed when the test program ends.
const std::string& SaneConfigFolder()
{
    static TempDir folder;
    // Static initialisation runs once, so the file is written on the first call only, after the
    // folder exists.
    static const bool written = !folder.Write("dll.conf", "test\n").empty();
    (void)written;
    return folder.Path();
}

TwainRun::TwainRun(FakeTwainPanel& panel, const std::string& manifest, const char* select,
                   const char* autoscan)
{
    tracePath_ = panel.work.File("trace.txt");
    // A second run on the same panel reuses this path; old lines would otherwise show up in
    // Trace().
    std::remove(tracePath_.c_str());
    std::string manifestPath;
    if (!manifest.empty())
        manifestPath = panel.work.Write("manifest.ini", manifest);
    env_.push_back(std::make_unique<ScopedEnv>("SANE_CONFIG_DIR", SaneConfigFolder().c_str()));
    env_.push_back(std::make_unique<ScopedEnv>("KESTROVA_TWAIN_TRACE", tracePath_.c_str()));
    env_.push_back(std::make_unique<ScopedEnv>("KESTROVA_TWAIN_FILES",
                                               manifestPath.empty() ? nullptr : manifestPath.c_str()));
    env_.push_back(std::make_unique<ScopedEnv>("KESTROVA_TWAIN_SELECT", select));
    env_.push_back(std::make_unique<ScopedEnv>("KESTROVA_TWAIN_AUTOSCAN", autoscan));
}

std::vector<std::string> TwainRun::Trace() const
{
    std::vector<std::string> lines;
    std::ifstream in(tracePath_);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

// A file that cannot be opened gives an empty string, not an error.
std::string ReadFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

bool FileExists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// Little-endian: bytes 23 2E 00 00 give 11811. The inner cast stops a char above 0x7F from
// sign-extending into the higher bytes.
uint32_t U32At(const std::string& b, size_t at)
{
    return static_cast<uint32_t>(static_cast<uint8_t>(b[at])) |
           (static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 8) |
           (static_cast<uint32_t>(static_cast<uint8_t>(b[at + 2])) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24);
}

uint16_t U16At(const std::string& b, size_t at)
{
    return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) |
                                 (static_cast<uint8_t>(b[at + 1]) << 8));
}

// Rows are padded to four bytes: width 649 needs 1947 and takes 1948.
size_t BmpRowBytes(int width)
{
    return (static_cast<size_t>(width) * 3 + 3) / 4 * 4;
}

// Rows are stored bottom-up, so y = 0 is the last one in the file. The pointer is valid only while
// `file` lives unchanged.
const uint8_t* BmpPixel(const std::string& file, int width, int height, int x, int y)
{
    const size_t at = 54 + static_cast<size_t>(height - 1 - y) * BmpRowBytes(width) +
                      static_cast<size_t>(x) * 3;
    return reinterpret_cast<const uint8_t*>(file.data()) + at;
}
