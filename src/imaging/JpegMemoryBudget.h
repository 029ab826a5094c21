// What one JPEG decompression may take, for every decoder of ours: the library's own limit,
// and the whole-picture coefficient buffer that a multi-scan (progressive) file needs, known
// from its header before the decoder starts.
#pragma once

#include <cstdint>

struct jpeg_decompress_struct;

// Sets the library's memory limit on a decompression object just created.
void LimitJpegMemory(jpeg_decompress_struct* cinfo);
// The bytes of the coefficient buffer a multi-scan file needs, 0 for a single-scan file. Valid
// after jpeg_read_header.
uint64_t JpegMultiScanBufferBytes(jpeg_decompress_struct* cinfo);
// False when that buffer would pass the read budget: a few kilobytes of header can claim a
// picture whose buffer runs to gigabytes, even for a reduced read.
bool JpegBuffersFitBudget(jpeg_decompress_struct* cinfo);
