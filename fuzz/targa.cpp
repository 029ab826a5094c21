// Fuzz target of the TARGA reader: every read path over one input file.
#include "FuzzImageInput.h"
#include "imaging/UtilImageFileTarga.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInputFile input(data, size, "tga");
    UtilImageFileTarga file(input.Path(), IMAGE_MODE_READ);
    RunImageReadPaths(&file);
    DibImage dib{};
    if (LoadImageDib(input.Path(), &dib, nullptr) == 0) {
        FreeDibImage(&dib);
    }
    return 0;
}
