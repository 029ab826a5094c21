// Stands in for the library's start of a decompression in the test programs that link it: the
// program's own definition is the one every call reaches, so each decode the code under test
// starts is logged before the library's own start runs.
#include "JpegDecodeLog.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

extern "C" {
#include <jpeglib.h>
}

namespace
{
std::mutex g_mutex;
std::vector<jpegdecodelog::Decode> g_decodes;

using StartFunction = boolean (*)(j_decompress_ptr);

StartFunction LibraryStart()
{
    static const StartFunction start =
        reinterpret_cast<StartFunction>(dlsym(RTLD_NEXT, "jpeg_start_decompress"));
    if (start == nullptr) {
        std::fprintf(stderr, "the JPEG library's jpeg_start_decompress is not found\n");
        std::abort();
    }
    return start;
}
} // namespace

extern "C" boolean jpeg_start_decompress(j_decompress_ptr cinfo)
{
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_decodes.push_back({cinfo->image_width, cinfo->image_height,
                             cinfo->scale_num != 0 ? cinfo->scale_denom / cinfo->scale_num : 1});
    }
    return LibraryStart()(cinfo);
}

namespace jpegdecodelog
{

void Clear()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_decodes.clear();
}

std::vector<Decode> Decodes()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_decodes;
}

int CountOf(uint32_t width, uint32_t height)
{
    int n = 0;
    for (const Decode& d : Decodes())
        n += d.width == width && d.height == height ? 1 : 0;
    return n;
}

} // namespace jpegdecodelog
