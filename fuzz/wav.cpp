// Fuzz target of the WAV reader: the whole-file read and the length-only walk.
#include "common/Memory.h"
#include "common/UtilSound.h"

#include "FuzzScratch.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

// Writes the input to a scratch file, loads it twice with the length-only flag off and then on,
// and deletes it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = FuzzScratchFolder("wav") + "input.wav";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        return 0;
    }
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    for (int lengthOnly = 0; lengthOnly < 2; ++lengthOnly) {
        WaveHeader header;
        PcmFormat format;
        if (LoadWaveFile(&header, &format, path.c_str(), lengthOnly) == 0) {
            // Only a return of 0 hands over data to free; each pass has its own header.
            FreeMemory(header.data);
        }
    }
    std::remove(path.c_str());
    return 0;
}
