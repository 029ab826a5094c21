// The JPEG decoders' memory budget: the read budget of the image files.
#include "imaging/JpegMemoryBudget.h"

#include "imaging/UtilImageFile.h"

#include <cstddef>
#include <cstdio>

extern "C" {
#include <jpeglib.h>
}

// Ties the JPEG library's memory use to the image files' read budget, and works out from a parsed
// header what a multi-scan file's whole-picture buffer would take.
void LimitJpegMemory(jpeg_decompress_struct* cinfo)
{
    cinfo->mem->max_memory_to_use = long(kImageReadBudget);
}

uint64_t JpegMultiScanBufferBytes(jpeg_decompress_struct* cinfo)
{
    if (!jpeg_has_multiple_scans(cinfo)) {
        return 0;
    }
    uint64_t bytes = 0;
    for (int c = 0; c < cinfo->num_components; ++c) {
        const jpeg_component_info& comp = cinfo->comp_info[c];
        // Factors below 1 count as 1, since they divide below.
        const uint64_t h = uint64_t(comp.h_samp_factor > 0 ? comp.h_samp_factor : 1);
        const uint64_t v = uint64_t(comp.v_samp_factor > 0 ? comp.v_samp_factor : 1);
        // Block counts round up to whole sampling factors: 5 blocks with a factor of 2 count as 6.
        const uint64_t cols = (uint64_t(comp.width_in_blocks) + h - 1) / h * h;
        const uint64_t rows = (uint64_t(comp.height_in_blocks) + v - 1) / v * v;
        bytes += cols * rows * sizeof(JBLOCK);
    }
    return bytes;
}

bool JpegBuffersFitBudget(jpeg_decompress_struct* cinfo)
{
    return JpegMultiScanBufferBytes(cinfo) <= uint64_t(kImageReadBudget);
}
