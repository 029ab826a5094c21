// Helpers shared by the filter library's tests (usable by every filter test): a picture held
// in a std::vector with its UCImageDesc, filled with a repeatable pattern.
#pragma once

#include "filters/UCFilter.h"
#include "filters/UtilFilter.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace filtertest
{

// A picture of width x lines pixels of a UCPixelFormat, rows `pad` bytes longer than needed.
struct TestImage {
    std::vector<uint8_t> bytes;
    UCImageDesc desc;

    TestImage(int width, int lines, int format, int pad = 0)
    {
        const int pb = UCPixelBytes(format);
        const int stride = width * pb + pad;
        bytes.assign(static_cast<size_t>(stride) * lines, 0);
        desc.alignment = 0;
        desc.right = width;
        desc.bottom = lines;
        desc.width = width;
        desc.lines = lines;
        desc.bytesPerRow = stride;
        desc.pixels = bytes.data();
        desc.kind = 1;
        desc.format = format;
        desc.totalLines = lines;
    }
    TestImage(const TestImage& other) : bytes(other.bytes), desc(other.desc)
    {
        desc.pixels = bytes.data();
    }
    TestImage& operator=(const TestImage& other)
    {
        bytes = other.bytes;
        desc = other.desc;
        desc.pixels = bytes.data();
        return *this;
    }

    int Width() const { return desc.width; }
    int Lines() const { return desc.lines; }
    int PixelBytes() const { return UCPixelBytes(desc.format); }
    uint8_t* Row(int y) { return bytes.data() + static_cast<size_t>(y) * desc.bytesPerRow; }
    const uint8_t* Row(int y) const
    {
        return bytes.data() + static_cast<size_t>(y) * desc.bytesPerRow;
    }
    uint8_t* Pixel(int x, int y) { return Row(y) + static_cast<size_t>(x) * PixelBytes(); }
    const uint8_t* Pixel(int x, int y) const
    {
        return Row(y) + static_cast<size_t>(x) * PixelBytes();
    }

    // Repeatable pseudo-random bytes (padding included).
    void Fill(uint32_t seed)
    {
        uint32_t v = seed * 2654435761u + 12345u;
        for (uint8_t& b : bytes) {
            v = v * 1664525u + 1013904223u;
            b = static_cast<uint8_t>(v >> 24);
        }
    }
    void FillWith(uint8_t value) { std::memset(bytes.data(), value, bytes.size()); }

    // The pixel bytes of every row without the padding.
    std::vector<uint8_t> Packed() const
    {
        std::vector<uint8_t> out;
        const size_t rowBytes = static_cast<size_t>(desc.width) * PixelBytes();
        for (int y = 0; y < desc.lines; ++y)
            out.insert(out.end(), Row(y), Row(y) + rowBytes);
        return out;
    }
};

// A descriptor for `lines` lines of `image` starting at line `first` (a band).
inline UCImageDesc BandOf(TestImage& image, int first, int lines)
{
    UCImageDesc d = image.desc;
    d.pixels = image.Row(first);
    d.lines = lines;
    d.bottom = lines;
    return d;
}

} // namespace filtertest
