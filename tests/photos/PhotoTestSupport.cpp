// Photo fixtures for the photo tests, made by the program's own image writers.
#include "PhotoTestSupport.h"

#include "imaging/ExifWriter.h"
#include "imaging/UtilImageFileBmp.h"
#include "imaging/UtilImageFileJpeg.h"
#include "imaging/UtilImageFileTarga.h"
#include "imaging/UtilImageFileTiff.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sys/stat.h>

TestFolder::TestFolder()
{
    char pattern[] = "/tmp/kestrova-photos-XXXXXX";
    const char* made = ::mkdtemp(pattern);
    dir_ = made ? made : "/tmp";
}

TestFolder::~TestFolder()
{
    std::error_code ec;
    if (dir_ != "/tmp") {
        std::filesystem::remove_all(dir_, ec);
    }
}

std::string TestFolder::MakeSub(const std::string& name) const
{
    const std::string p = Path(name);
    ::mkdir(p.c_str(), 0700);
    return p;
}

std::vector<uint8_t> MakePattern(int width, int height, int seed)
{
    std::vector<uint8_t> rgb(size_t(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &rgb[(size_t(y) * width + x) * 3];
            p[0] = uint8_t(x * 255 / (width > 1 ? width - 1 : 1));
            p[1] = uint8_t(y * 255 / (height > 1 ? height - 1 : 1));
            p[2] = uint8_t((seed * 37 + x + y) & 0xFF);
        }
    }
    return rgb;
}

namespace
{

template <class File> bool WriteWith(const std::string& path, int w, int h, int seed)
{
    File file(path.c_str(), IMAGE_MODE_WRITE);
    ImageInfo info;
    info.type = 0;
    info.width = w;
    info.height = h;
    const std::vector<uint8_t> rgb = MakePattern(w, h, seed);
    // A mask that grows along each row (the Targa writer stores it as alpha).
    std::vector<uint8_t> mask(size_t(w) * h);
    for (size_t i = 0; i < mask.size(); ++i) {
        mask[i] = uint8_t(255 - (i % size_t(w)) % 128);
    }
    if (file.BeginWrite(&info) != 0) {
        return false;
    }
    const bool ok = file.WriteLines(rgb.data(), mask.data(), 0, h) == 0;
    return file.EndWrite() == 0 && ok;
}

std::vector<uint8_t> ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

} // namespace

bool WritePhoto(const std::string& path, const PhotoSpec& spec)
{
    switch (spec.kind) {
    case PhotoKind::Jpeg:
        return WriteWith<UtilImageFileJpeg>(path, spec.width, spec.height, spec.seed);
    case PhotoKind::JpegExif:
    case PhotoKind::JpegExifPlain: {
        if (!WriteWith<UtilImageFileJpeg>(path, spec.width, spec.height, spec.seed)) {
            return false;
        }
        std::vector<uint8_t> thumb;
        if (spec.kind == PhotoKind::JpegExif) {
            const std::string thumbPath = path + ".thumb";
            if (!WriteWith<UtilImageFileJpeg>(thumbPath, 160, 120, spec.seed + 1)) {
                return false;
            }
            thumb = ReadAll(thumbPath);
            std::remove(thumbPath.c_str());
        }
        ExifRecord rec;
        rec.model = spec.model ? spec.model : "TESTCAM";
        rec.dateTime = spec.exifDate;
        rec.dateTimeOriginal = spec.exifDate;
        rec.flash = spec.flash;
        rec.width = uint32_t(spec.width);
        rec.height = uint32_t(spec.height);
        rec.thumbnail = thumb.empty() ? nullptr : thumb.data();
        rec.thumbnailLength = thumb.size();
        UtilImageFileJpeg file(path.c_str(), IMAGE_MODE_READ);
        return file.WriteExif(&rec) == 0;
    }
    case PhotoKind::Bmp:
        return WriteWith<UtilImageFileBmp>(path, spec.width, spec.height, spec.seed);
    case PhotoKind::Targa:
        return WriteWith<UtilImageFileTarga>(path, spec.width, spec.height, spec.seed);
    case PhotoKind::Tiff:
        return WriteWith<UtilImageFileTiff>(path, spec.width, spec.height, spec.seed);
    }
    return false;
}

void WriteText(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

void SetModificationTime(const std::string& path, int64_t seconds)
{
    struct timespec times[2];
    times[0].tv_sec = time_t(seconds);
    times[0].tv_nsec = 0;
    times[1] = times[0];
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}
