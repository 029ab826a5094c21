// The JPEG decodes a test program makes, as the library starts them: the picture's size and the
// scale it is decoded at. Only programs that link kestrova_jpeg_decode_log keep the log.
#pragma once

#include <cstdint>
#include <vector>

namespace jpegdecodelog
{

struct Decode {
    uint32_t width = 0; // the picture's own size
    uint32_t height = 0;
    uint32_t scaleDenom = 1; // decoded at 1 / scaleDenom
};

// Forgets the decodes so far.
void Clear();
// The decodes since the last Clear, in the order they started (any thread).
std::vector<Decode> Decodes();
// How many of them decoded a picture of width x height.
int CountOf(uint32_t width, uint32_t height);

} // namespace jpegdecodelog
