// Fuzz target of the JPEG reader: every read path over one input file.
#include "FuzzImageInput.h"
#include "imaging/UtilImageFileJpeg.h"

#include <cstdlib>
#include <cstring>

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
    // The EXIF reader of a file read once: over exactly the input's bytes, the file's results.
    ExifFileInfo fromFile, fromContent;
    ColumaxInfo cFile, cContent;
    int foundFile = 0, foundContent = 0;
    const int rFile = ExifReadFileInfo(input.Path(), &fromFile, &foundFile, &cFile);
    const int rContent = ExifReadContentInfo({data, size}, &fromContent, &foundContent, &cContent);
    if (rFile != rContent || foundFile != foundContent ||
        std::strcmp(fromFile.modelText, fromContent.modelText) != 0 ||
        std::strcmp(fromFile.shutterText, fromContent.shutterText) != 0 ||
        fromFile.thumbnailOffset != fromContent.thumbnailOffset ||
        fromFile.orientation != fromContent.orientation ||
        cFile.sceneStrength != cContent.sceneStrength) {
        std::abort();
    }
    return 0;
}
