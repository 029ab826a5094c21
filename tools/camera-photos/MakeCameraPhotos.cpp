// Writes a set of camera-like benchmark photos into a folder.
//
// usage: kestrova-camera-photos --out FOLDER [--count N] [--megapixels 12|24|48]
//                               [--size WxH] [--no-thumbnail] [--seed S] [--quality Q]
//                               [--threads T] [--reuse] [--orientation N] [--jfif] [--big-endian]
//
//   --count N        photos photo0000.jpg ... (default 40), each one distinct
//   --megapixels M   12 (4000 x 3000, the default), 24 (6000 x 4000) or 48 (8000 x 6000)
//   --size WxH       another size in pixels, for instance 7000x3000 for a 2.33:1 panorama
//   --no-thumbnail   EXIF without the embedded 160-pixel thumbnail (default: with it)
//   --seed S         another seed gives other photos (default 1)
//   --quality Q      JPEG quality (default 92, as cameras write)
//   --threads T      photos written at once (default 6)
//   --reuse          keep the photos a folder of the same options already holds
//   --orientation N  stored as a camera held at EXIF orientation N (1 to 8) stores the scene,
//                    tagged N, so that it is the same scene upright (default: no tag)
//   --jfif           a JFIF header before the EXIF segment, as phones write it
//   --big-endian     big-endian EXIF (default: little-endian)
//
// Prints the folder, the count and the mean file size; exits 0 when every photo was written.
#include "CameraPhotos.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace
{

int Usage(const char* program)
{
    std::fprintf(stderr,
                 "usage: %s --out FOLDER [--count N] [--megapixels 12|24|48] [--size WxH]\n"
                 "          [--no-thumbnail] [--seed S] [--quality Q] [--threads T] [--reuse]\n"
                 "          [--orientation N] [--jfif] [--big-endian]\n",
                 program);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    CameraPhotoOptions options;
    std::string out;
    int count = 40, threads = 6;
    bool reuse = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--out" && hasValue)
            out = argv[++i];
        else if (a == "--count" && hasValue)
            count = std::atoi(argv[++i]);
        else if (a == "--megapixels" && hasValue)
            options.megapixels = std::atoi(argv[++i]);
        else if (a == "--size" && hasValue) {
            if (std::sscanf(argv[++i], "%dx%d", &options.width, &options.height) != 2 ||
                options.width < 1 || options.height < 1)
                return Usage(argv[0]);
        } else if (a == "--no-thumbnail")
            options.thumbnail = false;
        else if (a == "--seed" && hasValue)
            options.seed = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10));
        else if (a == "--quality" && hasValue)
            options.quality = std::atoi(argv[++i]);
        else if (a == "--threads" && hasValue)
            threads = std::atoi(argv[++i]);
        else if (a == "--reuse")
            reuse = true;
        else if (a == "--orientation" && hasValue)
            options.orientation = std::atoi(argv[++i]);
        else if (a == "--jfif")
            options.jfif = true;
        else if (a == "--big-endian")
            options.bigEndian = true;
        else
            return Usage(argv[0]);
    }
    int width = 0, height = 0;
    if (out.empty() || count < 1 || threads < 1 || options.orientation < 0 ||
        options.orientation > 8 || !CameraPhotoSize(options, &width, &height))
        return Usage(argv[0]);
    std::string error;
    const auto paths = MakeCameraPhotoSet(out, count, options, threads, reuse, &error);
    if (paths.empty()) {
        std::fprintf(stderr, "%s: %s\n", argv[0], error.c_str());
        return 1;
    }
    uintmax_t bytes = 0;
    for (const std::string& p : paths)
        bytes += std::filesystem::file_size(p);
    std::printf("%s: %d photos of %d x %d, %.2f MB each on average\n", out.c_str(), count, width,
                height, double(bytes) / double(paths.size()) / 1e6);
    return 0;
}
