// Fuzz target of the ini-style reader: any bytes load and answer lookups.
#include "common/Memory.h"
#include "common/UtilIniFile.h"
#include "platform/CodePage.h"

#include "FuzzScratch.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = FuzzScratchFolder("ini") + "input.ini";
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        if (size > 0)
            std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    // Odd first bytes read the input as Shift-JIS, whose trail bytes overlap ASCII.
    ScopedCodePage page(size > 0 && (data[0] & 1) ? CodePage::Cp932 : CodePage::Utf8);
    UtilIniFile ini(UtilIniFile::FullPath{}, path.c_str());
    char out[64];
    ini.GetString("Strings", "PrintCaption", "", out, sizeof out);
    ini.GetInt("General", "Width", 0);
    ini.CountKeys("PANEL0001");
    // A lookup with names taken from the input itself, so stored entries are found too.
    std::string name = size > 0
                           ? std::string(reinterpret_cast<const char*>(data), size < 40 ? size : 40)
                           : std::string();
    name = name.c_str();
    char tiny[3];
    ini.GetString(name.c_str(), name.c_str(), name.c_str(), tiny, sizeof tiny);
    ini.CountKeys(name.c_str());
    IniKeyValue* items = nullptr;
    int count = 0;
    if (ini.GetSection(&items, &count, "ShortCut") == 0)
        FreeMemory(items);
    ::unlink(path.c_str());
    return 0;
}
