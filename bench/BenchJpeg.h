// libjpeg's own decode of a photo, the reference the print benchmarks measure against.
#pragma once

#include <cstdio>
#include <cstdint>
#include <string>
#include <vector>

extern "C" {
#include <jpeglib.h>
}

namespace benchsupport
{

// Decodes a photo row by row into RGB; each row goes to sink(y, width, height, row). False
// when the file cannot be opened.
template <typename Sink> bool DecodeJpegRows(const std::string& path, Sink&& sink)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr)
        return false;
    jpeg_decompress_struct d;
    jpeg_error_mgr err;
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    jpeg_stdio_src(&d, f);
    jpeg_read_header(&d, TRUE);
    d.out_color_space = JCS_RGB;
    jpeg_start_decompress(&d);
    std::vector<uint8_t> row(static_cast<size_t>(d.output_width) * 3);
    while (d.output_scanline < d.output_height) {
        JSAMPROW p = row.data();
        jpeg_read_scanlines(&d, &p, 1);
        sink(static_cast<int>(d.output_scanline) - 1, static_cast<int>(d.output_width),
             static_cast<int>(d.output_height), row.data());
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    std::fclose(f);
    return true;
}

} // namespace benchsupport
