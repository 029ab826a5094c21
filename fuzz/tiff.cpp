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
    return 0;
}
