// Fuzz target: the start-up settings read from an arbitrary VRKS3.CFG (grid sizes, media-key
// counts, texts) must load or fail cleanly, never overrun the fixed tables.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "app/AppSettings.h"
#include "app/AppState.h"

#include "FuzzScratch.h"

namespace
{

const std::string& Folder()
{
    static std::string folder = [] {
        std::string root = FuzzScratchFolder("settings");
        root.pop_back();
        mkdir((root + "/Config").c_str(), 0700);
        setenv("KESTROVA_INSTALL_DIR", root.c_str(), 1);
        setenv("KESTROVA_REGISTRY_ROOT", (root + "/registry").c_str(), 1);
        setenv("XDG_CACHE_HOME", (root + "/cache").c_str(), 1);
        return root;
    }();
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = Folder() + "/Config/VRKS3.CFG";
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    AppState& s = GetAppState();
    if (LoadAppSettings()) {
        const int cells = s.thumbnailGridColumns * s.thumbnailGridRows;
        if (cells < 0 || cells > 64 || s.mediaKeys.empty())
            std::abort();
    }
    FreeAppStateData(s);
    return 0;
}
