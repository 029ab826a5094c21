// Fuzz target of the ini-style reader: any bytes load and answer lookups.
#include "common/Memory.h"
#include "common/UtilIniFile.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = "/tmp/kestrova-fuzz-ini-" + std::to_string(::getpid()) + ".ini";
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    UtilIniFile ini(UtilIniFile::FullPath{}, path.c_str());
    char out[64];
    ini.GetString("Strings", "PrintCaption", "", out, sizeof out);
    ini.GetInt("General", "Width", 0);
    ini.CountKeys("PANEL0001");
    IniKeyValue* items = nullptr;
    int count = 0;
    if (ini.GetSection(&items, &count, "ShortCut") == 0)
        FreeMemory(items);
    ::unlink(path.c_str());
    return 0;
}
