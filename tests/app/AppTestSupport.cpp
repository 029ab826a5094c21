// Private folders per test and configuration texts for the application tests.
#include "AppTestSupport.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;

// Builds the tree under a fresh root, then points the environment at it. Each change goes through
// SetEnv, which notes the old value so that the destructor can undo it.
TestFolders::TestFolders(bool withData)
{
    char pattern[] = "/tmp/kestrova-app-XXXXXX";
    char* made = mkdtemp(pattern);
    root_ = made ? fs::path(made) : fs::temp_directory_path() / "kestrova-app";
    fs::create_directories(Install());
    fs::create_directories(Registry());
    fs::create_directories(Cache());
    // Config becomes a link or a real folder, so it must not exist before this point; Install()
    // must, as it holds the links.
    if (withData) {
        const fs::path data = fs::path(KESTROVA_SOURCE_DIR) / "data";
        fs::create_directory_symlink(data / "Config", Config());
        fs::create_directory_symlink(data / "MANUAL", Install() / "MANUAL");
        // Our driver-settings library, as the build lays it out.
        fs::create_directory_symlink(fs::path(KESTROVA_INSTALL_DIR) / "drivers",
                                     Install() / "drivers");
    } else {
        fs::create_directories(Config());
    }
    SetEnv("KESTROVA_INSTALL_DIR", Install().string());
    SetEnv("KESTROVA_REGISTRY_ROOT", Registry().string());
    SetEnv("XDG_CACHE_HOME", Cache().string());
    SetEnv("XDG_RUNTIME_DIR", Cache().string());
}

TestFolders::~TestFolders()
{
    // Newest first: a name set twice is saved twice, and its oldest value must be written last.
    // Unset, then "1", then "2" goes back to "1" and then to unset.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
        if (it->second == "\x01")
            unsetenv(it->first.c_str());
        else
            setenv(it->first.c_str(), it->second.c_str(), 1);
    }
    // remove_all deletes the links and not what they lead to, so the project's data stays. With
    // the error code a failed removal does not throw out of the destructor.
    std::error_code ec;
    fs::remove_all(root_, ec);
}

void TestFolders::SetEnv(const char* name, const std::string& value)
{
    const char* old = std::getenv(name);
    // "\x01" marks a variable that was not set, which an empty string could not tell from one set
    // to nothing.
    saved_.emplace_back(name, old ? old : "\x01");
    setenv(name, value.c_str(), 1);
}

void TestFolders::WriteMachineRegistry(const std::string& text)
{
    WriteTextFile(Registry() / "machine" / "registry.ini", text);
}

void TestFolders::WriteConfig(const std::string& text)
{
    WriteTextFile(Config() / "VRKS3.CFG", text);
}

void WriteTextFile(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

std::string ReadTextFile(const fs::path& path)
{
    // A file that cannot be opened gives an empty string.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string SmallConfig(const std::string& extra)
{
    // `extra` needs its own line end, or its last line runs into [UserConfigs].
    return extra + R"([UserConfigs]
MinimumThumbnailSizeX=400
MinimumThumbnailSizeY=300
DisplayThumbnailSize=1
ThumbnailSortKind=2
ThumbnailSortOrder=1
NotDisplayOpening=0
DisplayMessageBox=1
SelectPhotoCount=0
[UserDefaults]
GetFolderPath=/photos/from/config
[SelectPhoto]
FileCountProgressBarColorR=255
FileCountProgressBarColorG=0
FileCountProgressBarColorB=0
ThumbnailSmallSizeX=80
ThumbnailSmallSizeY=80
ThumbnailSmallGapX=15
ThumbnailSmallGapY=27
ThumbnailSmallStartPosX=44
ThumbnailSmallStartPosY=65
ThumbnailSmallUnitX=5
ThumbnailSmallUnitY=4
[MediaKey]
MediaKeyCount=2
MediaKey1=PlainPaper
MediaKey2=PhotoPaper
[MediaKind]
PlainPaper=273
PlainPaperTitle=Plain
PhotoPaper=274
)";
}
