// Fuzz target of the control-picture decoder (BMP and Targa by their first bytes).
#include <cstdint>

#include "ui/UiPictureFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    UiPicture picture;
    UiDecodePicture(data, size, &picture);
    return 0;
}
