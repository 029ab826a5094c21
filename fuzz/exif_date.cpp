// Fuzz target of the EXIF date text: any text of a photo's DateTime either turns into a file
// time or is refused, never read past its end.
#include "photos/PhotoFileList.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The reader hands over at most the tag's 20 bytes, but a longer text must be safe too.
    const std::string text(reinterpret_cast<const char*>(data), size);
    FileTime t{};
    ExifDateToFileTime(text.c_str(), &t);
    return 0;
}
