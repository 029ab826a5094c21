// Fuzz target of the registry file reader: any bytes as the current user's file answer key
// and value lookups (names taken from the input too), and a write over it keeps the file sound.
#include "platform/Registry.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace
{
struct Scratch {
    std::string root;
    Scratch()
    {
        char tmpl[] = "/tmp/kestrova-fuzz-registry-XXXXXX";
        const char* made = mkdtemp(tmpl);
        root = made != nullptr ? made : "/tmp";
        std::filesystem::create_directories(root + "/user");
        std::filesystem::create_directories(root + "/machine");
        ::setenv("KESTROVA_REGISTRY_ROOT", root.c_str(), 1);
    }
    ~Scratch()
    {
        std::error_code ignored;
        if (root != "/tmp")
            std::filesystem::remove_all(root, ignored);
    }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Scratch scratch;
    const std::string file = GetRegistryRootFolder(RegRoot::CurrentUser) + "registry.ini";
    if (std::FILE* f = std::fopen(file.c_str(), "wb")) {
        if (size > 0)
            std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    const char* key = "Software\\VARNO\\VARNO Kestrova3.1\\KVT_VERSION";
    uint32_t number = 0;
    std::string text;
    RegKeyExists(RegRoot::CurrentUser, key);
    RegReadDword(RegRoot::CurrentUser, key, "MinMajorNumber", &number);
    RegReadString(RegRoot::CurrentUser, key, "PATH", &text);
    // The first line's text as a key path and a value name, so stored entries are found.
    std::string line(reinterpret_cast<const char*>(data), size < 80 ? size : 80);
    line = line.substr(0, line.find_first_of("\r\n"));
    line = line.c_str();
    const std::string inner = line.size() > 2 ? line.substr(1, line.size() - 2) : line;
    RegKeyExists(RegRoot::CurrentUser, inner.c_str());
    RegReadDword(RegRoot::CurrentUser, inner.c_str(), inner.c_str(), &number);
    RegReadString(RegRoot::CurrentUser, inner.c_str(), inner.c_str(), &text);
    RegWriteDword(RegRoot::CurrentUser, key, "MinMajorNumber", number);
    RegWriteString(RegRoot::CurrentUser, inner.c_str(), "PATH", text.c_str());
    RegReadString(RegRoot::CurrentUser, inner.c_str(), "PATH", &text);
    std::remove(file.c_str());
    return 0;
}
