// Fuzz target of the JPEG reader: every read path over one input file.
#include "FuzzImageInput.h"
#include "imaging/UtilImageFileJpeg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInputFile input(data, size, "jpg");
    UtilImageFileJpeg file(input.Path(), IMAGE_MODE_READ);
    RunImageReadPaths(&file);
    DibImage dib{};
    if (LoadImageDib(input.Path(), &dib, nullptr) == 0) {
        FreeDibImage(&dib);
    }
    ExifFileInfo info;
    ExifReadApp12Info(input.Path(), &info);
    return 0;
}
