// Fuzz target of the layout-file reader: any bytes are read, scanned and checked for their
// revision, and a layout that reads is laid out with a few photos.
#include <cstdint>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "layout/UtilDocument.h"
#include "layout/UtilKVT.h"
#include "layout/UtilObjectPage.h"

#include "FuzzScratch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string& folder = FuzzScratchFolder("kvf");
    static const std::string path = folder + "f.KVF";
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        if (size > 0)
            std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    UtilKVT reader(path.c_str(), "VARNO Kestrova");
    int major = 0, minor = 0;
    reader.GetRevision(&major, &minor);
    LayoutSummary row;
    reader.ReadSummary(&row);
    LayoutDefinition* def = nullptr;
    if (reader.Read(&def) == 1 && def != nullptr) {
        PhotoRecord photos[3] = {};
        for (PhotoRecord& p : photos)
            std::snprintf(p.path, sizeof(p.path), "%s", (folder + "missing.bmp").c_str());
        UtilDocument doc;
        doc.Create(*def, photos, 3, nullptr);
        for (int n = 1; n <= doc.GetPageCount() && n <= 3; ++n) {
            UtilObjectPage* page = doc.GetPage(n);
            RECT extent;
            page->GetPaperExtent(&extent, 0);
            page->BuildPageNumberText(n, doc.GetPageCount());
        }
        doc.Destroy();
    }
    ::unlink(path.c_str());
    return 0;
}
