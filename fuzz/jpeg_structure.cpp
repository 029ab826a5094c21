// Fuzz target of the check that a JPEG's data runs to its end marker: the scanner fed the whole
// input at once and in pieces of a size the input picks must reach the same answer, and the
// file check over the same bytes must give one of its answers.
#include "FuzzImageInput.h"
#include "imaging/JpegStructure.h"
#include "imaging/UtilImageFile.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    JpegEndScanner whole;
    whole.Feed(data, size);
    const size_t piece = size == 0 ? 1 : size_t(data[size - 1] % 13) + 1;
    JpegEndScanner pieces;
    for (size_t i = 0; i < size; i += piece)
        pieces.Feed(data + i, std::min(piece, size - i));
    if (whole.ReachedEnd() != pieces.ReachedEnd() || whole.Refused() != pieces.Refused())
        std::abort();
    FuzzInputFile input(data, size, "jpg");
    std::unique_ptr<UtilImageFile> file(OpenImageFile(input.Path(), IMAGE_MODE_READ));
    if (file) {
        const int reached = JpegDataReachesEnd(file.get());
        if (reached == 1 && !whole.ReachedEnd())
            std::abort();
    }
    return 0;
}
