// Photo fixtures for the photo tests, made by the program's own image writers.
#include "PhotoTestSupport.h"

#include "imaging/ExifWriter.h"
#include "imaging/UtilImageFileBmp.h"
#include "imaging/UtilImageFileJpeg.h"
#include "imaging/UtilImageFileTarga.h"
#include "imaging/UtilImageFileTiff.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sys/stat.h>

// Makes test photos by passing RGB pixels through the program's image writers and, where a test
// needs its own segments, rebuilding the finished JPEG. Pixels come from MakePattern or from the
// caller, WriteWith turns them into a file, and the PhotoSpec picks format and metadata. EXIF data
// takes two routes that share ExifRecordOf: WritePhoto adds it to a written JPEG, ExifSegment
// returns it as bytes for WriteJpegWithSegments. The record points into the note and thumbnail
// buffers, so they must outlive its use. TestFolder supplies a new folder, or plain /tmp when none
// can be made.
TestFolder::TestFolder()
{
    char pattern[] = "/tmp/kestrova-photos-XXXXXX";
    const char* made = ::mkdtemp(pattern);
    dir_ = made ? made : "/tmp";
}

TestFolder::~TestFolder()
{
    std::error_code ec;
    // The fallback folder is shared with the whole system, so only a folder made by mkdtemp is
    // removed. The error code overload keeps a failed removal from throwing out of the destructor.
    if (dir_ != "/tmp") {
        std::filesystem::remove_all(dir_, ec);
    }
}

// Makes one level only and returns the path whether or not mkdir succeeded, so a folder that
// exists already is simply reused.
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
            // Red runs from 0 at the left edge to 255 at the right: at width 200, x = 199 gives
            // 199 * 255 / 199 = 255. A width of 1 divides by 1 instead of 0.
            p[0] = uint8_t(x * 255 / (width > 1 ? width - 1 : 1));
            p[1] = uint8_t(y * 255 / (height > 1 ? height - 1 : 1));
            // Only blue depends on the seed: the top left pixel is 0 for seed 0 and 37 for seed 1,
            // wrapping at 256.
            p[2] = uint8_t((seed * 37 + x + y) & 0xFF);
        }
    }
    return rgb;
}

namespace
{

template <class File>
bool WriteWith(const std::string& path, int w, int h, const std::vector<uint8_t>& rgb)
{
    File file(path.c_str(), IMAGE_MODE_WRITE);
    ImageInfo info;
    info.type = 0;
    info.width = w;
    info.height = h;
    // A mask that grows along each row (the Targa writer stores it as alpha).
    std::vector<uint8_t> mask(size_t(w) * h);
    for (size_t i = 0; i < mask.size(); ++i) {
        // Values fall from 255 at column 0 to 128 at column 127, then start again at 255, so the
        // mask never drops below 128.
        mask[i] = uint8_t(255 - (i % size_t(w)) % 128);
    }
    if (file.BeginWrite(&info) != 0) {
        return false;
    }
    const bool ok = file.WriteLines(rgb.data(), mask.data(), 0, h) == 0;
    // EndWrite stands first in the condition so that it runs even when WriteLines failed; either
    // failure makes the result false.
    return file.EndWrite() == 0 && ok;
}

template <class File> bool WriteWith(const std::string& path, int w, int h, int seed)
{
    return WriteWith<File>(path, w, h, MakePattern(w, h, seed));
}

// A file that cannot be opened gives an empty vector, the same as an empty file.
std::vector<uint8_t> ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The photo's own pixels, or its seed's pattern.
std::vector<uint8_t> PixelsOf(const PhotoSpec& spec)
{
    return spec.pixels ? *spec.pixels : MakePattern(spec.width, spec.height, spec.seed);
}

// The picture reduced by nearest neighbour to w x h.
std::vector<uint8_t> Reduce(const std::vector<uint8_t>& rgb, int width, int height, int w, int h)
{
    std::vector<uint8_t> out(size_t(w) * size_t(h) * 3);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // The row is divided down to a whole number before it is multiplied by the width, so
            // the index starts at a row's beginning. From 200 x 150 to 160 x 120, the last pixel
            // (159, 119) reads source pixel (198, 148).
            const size_t from = (size_t(y) * size_t(height) / size_t(h) * size_t(width) +
                                 size_t(x) * size_t(width) / size_t(w)) *
                                3;
            std::copy_n(&rgb[from], 3, &out[(size_t(y) * size_t(w) + size_t(x)) * 3]);
        }
    }
    return out;
}

// A little-endian maker note holding one directory entry (tag 0x0E00) that points, from the
// entry, at a valid print-matching block of version 200 giving a scene strength of 8.
std::vector<uint8_t> PrintMatchingNote()
{
    std::vector<uint8_t> note;
    const auto put = [&](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            note.push_back(uint8_t(v >> (8 * i)));
        }
    };
    // The literal is split because "\00200" would be read as an octal escape. The explicit length
    // of 12 keeps the zero byte inside the signature.
    const std::string signature("Columax\0"
                                "0200",
                                12);
    put(1, 2);      // one entry
    put(0x0E00, 2); // at byte 2: tag, type, count, offset
    put(7, 2);
    // The block's size: 12 signature bytes, 2 reserved, 2 for the entry count and 6 for the one
    // entry, 22 in all.
    put(uint32_t(signature.size() + 2 + 2 + 6), 4);
    put(16, 4); // from the entry to the block at byte 18
    put(0, 4);  // no next directory
    note.insert(note.end(), signature.begin(), signature.end());
    put(0, 2); // reserved
    put(1, 2); // one block entry: scene strength 8
    put(256, 2);
    note.insert(note.end(), {8, 0, 0, 0});
    return note;
}

// The EXIF record of a spec, little-endian, without a thumbnail; `note` (the print-matching
// note, used when the PhotoSpec asks for it) must outlive the record.
ExifRecord ExifRecordOf(const PhotoSpec& spec, const std::vector<uint8_t>& note)
{
    ExifRecord rec;
    rec.model = spec.model ? spec.model : "TESTCAM";
    rec.dateTime = spec.exifDate;
    rec.dateTimeOriginal = spec.exifDate;
    rec.flash = spec.flash;
    rec.orientation = spec.orientation;
    rec.width = uint32_t(spec.width);
    rec.height = uint32_t(spec.height);
    if (spec.printMatching) {
        rec.makerNote = note.data();
        rec.makerNoteLength = note.size();
    }
    return rec;
}

} // namespace

std::vector<uint8_t> JpegSegment(uint8_t marker, const std::vector<uint8_t>& data)
{
    // The length counts its own two bytes but not the marker, so the 14 data bytes of JfifSegment
    // give 16, stored as 0x00 0x10. More than 65533 data bytes do not fit the field.
    std::vector<uint8_t> b = {0xFF, marker, uint8_t((data.size() + 2) >> 8),
                              uint8_t(data.size() + 2)};
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

std::vector<uint8_t> JfifSegment()
{
    return JpegSegment(0xE0, {'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0});
}

std::vector<uint8_t> ExifSegment(const PhotoSpec& spec)
{
    const std::vector<uint8_t> note = PrintMatchingNote();
    std::vector<uint8_t> segment;
    // A failed build gives an empty vector, which adds nothing when it is passed on to
    // WriteJpegWithSegments.
    return BuildExifApp1(ExifRecordOf(spec, note), &segment, nullptr) == 0 ? segment
                                                                           : std::vector<uint8_t>{};
}

bool WriteJpegWithSegments(const std::string& path, const PhotoSpec& spec,
                           const std::vector<std::vector<uint8_t>>& segments)
{
    if (!WriteWith<UtilImageFileJpeg>(path, spec.width, spec.height, PixelsOf(spec))) {
        return false;
    }
    const std::vector<uint8_t> written = ReadAll(path);
    // Our writer puts its JFIF APP0 right after the SOI.
    if (written.size() < 6 || written[2] != 0xFF || written[3] != 0xE0) {
        return false;
    }
    // The length field at byte 4 counts itself, so a length of 16 puts the end of APP0 at byte 20.
    // Everything from there on is copied unchanged behind the new segments.
    const size_t app0End = 4 + (size_t(written[4]) << 8 | written[5]);
    std::vector<uint8_t> out(written.begin(), written.begin() + 2);
    for (const std::vector<uint8_t>& segment : segments) {
        out.insert(out.end(), segment.begin(), segment.end());
    }
    out.insert(out.end(), written.begin() + std::ptrdiff_t(app0End), written.end());
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(out.data()), std::streamsize(out.size()));
    return bool(file);
}

bool WritePhoto(const std::string& path, const PhotoSpec& spec)
{
    switch (spec.kind) {
    case PhotoKind::Jpeg:
        return WriteWith<UtilImageFileJpeg>(path, spec.width, spec.height, PixelsOf(spec));
    case PhotoKind::JpegExif:
    case PhotoKind::JpegExifPlain: {
        const std::vector<uint8_t> rgb = PixelsOf(spec);
        if (!WriteWith<UtilImageFileJpeg>(path, spec.width, spec.height, rgb)) {
            return false;
        }
        std::vector<uint8_t> thumb;
        if (spec.kind == PhotoKind::JpegExif) {
            const std::string thumbPath = path + ".thumb";
            // A thumbnail of another pattern, unless the photo's own picture was given.
            const int thumbW = 160;
            // The given picture keeps its proportions: 200 x 150 gives 120 rows. A very wide one,
            // such as 4000 x 10, would come to 0 and is raised to 1.
            const int thumbH = spec.pixels ? std::max(1, 160 * spec.height / spec.width) : 120;
            if (!(spec.pixels
                      ? WriteWith<UtilImageFileJpeg>(
                            thumbPath, thumbW, thumbH,
                            Reduce(rgb, spec.width, spec.height, thumbW, thumbH))
                      : WriteWith<UtilImageFileJpeg>(thumbPath, thumbW, thumbH, spec.seed + 1))) {
                return false;
            }
            // The thumbnail is a complete JPEG written beside the photo; it is read back into
            // memory and its file removed, so only the photo stays in the folder.
            thumb = ReadAll(thumbPath);
            std::remove(thumbPath.c_str());
        }
        const std::vector<uint8_t> note = PrintMatchingNote();
        ExifRecord rec = ExifRecordOf(spec, note);
        rec.thumbnail = thumb.empty() ? nullptr : thumb.data();
        rec.thumbnailLength = thumb.size();
        // The EXIF data is added to the JPEG already on disk, so the picture has to be written
        // first.
        UtilImageFileJpeg file(path.c_str(), IMAGE_MODE_READ);
        return file.WriteExif(&rec) == 0;
    }
    case PhotoKind::Bmp:
        // These three formats take the seed's pattern; spec.pixels has no effect on them.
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
    // Existing content is replaced, and binary mode with the string's own length keeps zero bytes
    // and line ends as given.
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

void SetModificationTime(const std::string& path, int64_t seconds)
{
    struct timespec times[2];
    times[0].tv_sec = time_t(seconds);
    times[0].tv_nsec = 0;
    // The first entry is the access time and the second the modification time; both get the same
    // whole second.
    times[1] = times[0];
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}
