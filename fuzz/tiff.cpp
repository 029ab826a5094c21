// Fuzz target of the TIFF reader: every read path over one input file.
#include "FuzzImageInput.h"
#include "imaging/UtilImageFileTiff.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInputFile input(data, size, "tif");
    UtilImageFileTiff file(input.Path(), IMAGE_MODE_READ);
    RunImageReadPaths(&file);
    DibImage dib{};
    if (LoadImageDib(input.Path(), &dib, nullptr) == 0) {
        FreeDibImage(&dib);
    }
    if (file.BeginRead() == 0) {
        while (file.ReadNextDirectory() == 0) {
            uint8_t row[3 * 32767];
            file.ReadLines(row, nullptr, 0, 1);
        }
        file.EndRead();
    }
    if (file.ReadExifThumbnail(&dib) == 0) {
        FreeDibImage(&dib);
    }
    // The same bytes as an EXIF structure held in memory.
    ExifFileInfo info;
    ColumaxInfo columax;
    int found = 0;
    ExifReadMemoryInfo(data, size, &info, &found, &columax);
    return 0;
}
