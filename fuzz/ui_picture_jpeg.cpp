// Fuzz target of the control pictures' JPEG road: the file is read through the program's JPEG
// reader row by row into a picture, or refused.
#include "FuzzImageInput.h"
#include "ui/UiPictureFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The JPEG road is taken by the first two bytes; the rest is the fuzzer's.
    std::vector<uint8_t> bytes(data, data + size);
    if (bytes.size() < 2 || bytes[0] != 0xFF || bytes[1] != 0xD8)
        return 0;
    FuzzInputFile input(bytes.data(), bytes.size(), "jpg");
    UiPicture picture;
    UiLoadPicture(input.Path(), &picture);
    return 0;
}
