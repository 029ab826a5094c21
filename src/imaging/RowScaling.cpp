// Nearest-neighbour row copies through index tables and the packed-picture scaler.
#include "imaging/RowScaling.h"

#include "common/Result.h"

#include <new>
#include <vector>

// Scales packed pictures by picking one source pixel for each output pixel, without blending. The
// source columns are worked out once into a table, and ScaleImageNearest then finds the source row
// of each output row and hands both to the copy functions, which do not check the table's entries.
// The strip height rule stands apart and uses none of this.
void FillColumnTable(int32_t* table, int32_t outputWidth, int32_t sourceWidth)
{
    for (int32_t i = 0; i < outputWidth; ++i) {
        // Rounding down keeps each entry below sourceWidth: 5 columns to 3 gives 0, 1 and 3.
        table[i] = static_cast<int32_t>(int64_t(i) * sourceWidth / outputWidth);
    }
}

void CopyPixelsByIndex(uint8_t* out, const uint8_t* source, const int32_t* table, int count)
{
    for (int i = 0; i < count; ++i, out += 3) {
        const uint8_t* p = source + size_t(table[i]) * 3;
        out[0] = p[0];
        out[1] = p[1];
        out[2] = p[2];
    }
}

void CopyPixelsByIndexSwapped(uint8_t* out, const uint8_t* source, const int32_t* table, int count)
{
    for (int i = 0; i < count; ++i, out += 3) {
        const uint8_t* p = source + size_t(table[i]) * 3;
        out[0] = p[2];
        out[1] = p[1];
        out[2] = p[0];
    }
}

void CopyMaskByIndex(uint8_t* out, const uint8_t* source, const int32_t* table, int count)
{
    for (int i = 0; i < count; ++i) {
        out[i] = source[table[i]];
    }
}

int ScaleImageNearest(PackedImage* output, const PackedImage* source)
{
    // An empty side counts as done, leaves the output untouched and keeps zero out of the
    // divisions.
    if (output->width <= 0 || output->height <= 0 || source->width <= 0 || source->height <= 0) {
        return 0;
    }
    std::vector<int32_t> table;
    try {
        table.resize(size_t(output->width));
    } catch (const std::bad_alloc&) {
        return ERR_NOMEMORY;
    }
    FillColumnTable(table.data(), output->width, source->width);
    const size_t outStride = size_t(output->width) * 3;
    const size_t srcStride = size_t(source->width) * 3;
    for (int32_t i = 0; i < output->height; ++i) {
        size_t row = size_t(int64_t(i) * source->height / output->height);
        CopyPixelsByIndex(output->rgb + size_t(i) * outStride, source->rgb + row * srcStride,
                          table.data(), output->width);
        // The mask has one byte per pixel, so the same column table serves it.
        if (source->mask && output->mask) {
            CopyMaskByIndex(output->mask + size_t(i) * output->width,
                            source->mask + row * size_t(source->width), table.data(),
                            output->width);
        }
    }
    return 0;
}

int GetLinesPerStrip(size_t budget, int32_t width)
{
    if (budget == 0) {
        budget = 52428800;
    }
    if (width <= 0) {
        return 1;
    }
    // The default budget at a width of 4000 gives 52428800 / 12000, or 4369 rows.
    size_t lines = budget / (size_t(width) * 3);
    if (lines < 1) {
        return 1;
    }
    return lines > 0x7fffffff ? 0x7fffffff : static_cast<int>(lines);
}
