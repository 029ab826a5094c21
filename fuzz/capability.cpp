// Fuzz target of the printer capability database: any capability file gives bounded tables.
#include "printing/PrintCapabilities.h"

#include "FuzzScratch.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string& root = FuzzScratchFolder("capability");
    static const bool made = std::filesystem::create_directories(root + "PrintDataBase") || true;
    (void)made;
    // The same bytes serve as the model's file and as the configuration's paper sizes.
    for (const char* name : {"PrintDataBase/Fuzz.cfg", "VRKS3.CFG"}) {
        if (std::FILE* f = std::fopen((root + name).c_str(), "wb")) {
            if (size > 0)
                std::fwrite(data, 1, size, f);
            std::fclose(f);
        }
    }
    PrintSettings settings;
    SetPrinterName(settings.driverName, "Maker Fuzz");
    const std::vector<MediaKeyEntry> keys = {{"PlainPaper", 273, "Plain", nullptr},
                                             {"PhotoPaper", 274, "Photo", nullptr}};
    static PrinterCapabilityTables tables;
    LoadPrinterCapabilities(&tables, settings, keys, root);
    if (tables.paperSizeCount < 0 || tables.paperSizeCount > kPaperSizeRows)
        __builtin_trap();
    return 0;
}
