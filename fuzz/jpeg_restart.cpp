// Fuzz target of entering a JPEG at a restart marker: the header reader, the marker scanner fed
// in pieces, and the part read that uses them, over one input file.
#include "FuzzImageInput.h"
#include "imaging/JpegRestartEntry.h"
#include "imaging/ScaledRegionRead.h"

#include <algorithm>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    JpegRestartHeader header;
    if (ParseJpegRestartHeader(data, size, &header) == RestartHeaderResult::Usable) {
        const std::vector<uint8_t> entered = JpegHeaderFromRow(header, header.rowsPerEntry);
        (void)entered;
        // Pieces of a size the input picks, so that markers fall across their edges.
        const size_t piece = size_t(data[size - 1] % 7) + 1;
        for (uint32_t wanted : {1u, 2u, 9u}) {
            RestartMarkerScanner scanner(wanted);
            for (size_t i = header.entropyStart; i < size; i += piece) {
                if (scanner.Feed(data + i, std::min(piece, size - i)) !=
                    RestartMarkerScanner::Scanning) {
                    break;
                }
            }
        }
    }
    FuzzInputFile input(data, size, "jpg");
    const RECT parts[] = {{0, 0, 16, 16}, {3, 40, 30, 90}, {0, 200, 400, 400}};
    for (const RECT& part : parts) {
        int32_t w = 400, h = 400;
        DibImage image;
        if (ReadScaledRegion(input.Path(), &w, &h, part, &image) == 0) {
            FreeDibImage(&image);
        }
    }
    return 0;
}
