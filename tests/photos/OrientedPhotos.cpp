// Oracle photos of the eight camera orientations, written with libjpeg directly so that the
// pictures compared differ by little more than their compression.
#include "OrientedPhotos.h"

#include "imaging/ExifWriter.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>

#include <jpeglib.h>

// Makes pairs of JPEGs that should look alike once loaded, and measures how far two pictures
// differ. A synthetic upright picture is rearranged into the pixel order a camera would store,
// then compressed together with an EXIF segment built beforehand, which may hold a reduced copy as
// its thumbnail. The upright twin goes through the same writer without rearrangement or tag, so
// both files carry the same kind of compression loss. The loader can then be run on either file,
// and the results compared by block means.
std::vector<ExifPlacement> AllExifPlacements()
{
    std::vector<ExifPlacement> all;
    for (bool jfif : {false, true})
        for (bool big : {false, true})
            for (bool thumb : {false, true})
                all.push_back(ExifPlacement{jfif, big, thumb});
    return all;
}

std::string PlacementName(const ExifPlacement& p)
{
    return std::string(p.jfif ? "jfif" : "exif") + (p.bigEndian ? "-be" : "-le") +
           (p.thumbnail ? "-thumb" : "-plain");
}

// Both sides must be at least 2, because the ramps divide by width - 1 and height - 1. Red and
// green then run from 30 at the first pixel to 230 at the last.
OrientedPicture UprightTestPicture(int width, int height)
{
    OrientedPicture p{width, height, std::vector<uint8_t>(size_t(width) * height * 3)};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t* px = &p.rgb[(size_t(y) * width + x) * 3];
            px[0] = uint8_t(30 + 200 * x / (width - 1));
            px[1] = uint8_t(30 + 200 * y / (height - 1));
            // A soft patch centred a quarter in from the upper left.
            const double dx = (x - width / 4.0) / (width / 4.0);
            const double dy = (y - height / 4.0) / (height / 4.0);
            // d is the squared distance from the patch centre in units of a quarter side. Blue is
            // 190 at d = 0, 124 at d = 1 and back to 40 at d = 4, where the patch ends without an
            // edge.
            const double d = dx * dx + dy * dy;
            px[2] = uint8_t(40 + (d < 4 ? 150 * (1 - d / 4) * (1 - d / 4) : 0));
        }
    }
    return p;
}

// Walks the stored pixels and looks up the upright source of each, so every stored pixel is filled
// exactly once. Orientations outside 2 to 8 copy the picture unchanged.
OrientedPicture StoredForOrientation(const OrientedPicture& u, int orientation)
{
    // Orientations 5 to 8 swap the sides: an upright 4 x 3 picture is stored as 3 x 4. The pixel
    // count stays the same.
    const bool across = orientation >= 5 && orientation <= 8;
    OrientedPicture s{across ? u.height : u.width, across ? u.width : u.height, {}};
    s.rgb.resize(u.rgb.size());
    for (int sy = 0; sy < s.height; ++sy) {
        for (int sx = 0; sx < s.width; ++sx) {
            // Where stored pixel (sx, sy) stands in the upright picture: the orientation names
            // the upright sides that stored row 0 and column 0 lie along.
            int ux = sx, uy = sy;
            switch (orientation) {
            case 2:
                ux = s.width - 1 - sx;
                break; // top, right
            case 3:
                ux = s.width - 1 - sx, uy = s.height - 1 - sy;
                break; // bottom, right
            case 4:
                uy = s.height - 1 - sy;
                break; // bottom, left
            case 5:
                ux = sy, uy = sx;
                break; // left, top
            // For an upright 4 x 3 picture, stored (0, 0) comes from (3, 0), the upper right
            // corner, and stored (2, 3) from (0, 2), the lower left. s.height is the upright width
            // here, which is why it bounds ux.
            case 6:
                ux = s.height - 1 - sy, uy = sx;
                break; // right, top
            case 7:
                ux = s.height - 1 - sy, uy = s.width - 1 - sx;
                break; // right, bottom
            case 8:
                ux = sy, uy = s.width - 1 - sx;
                break; // left, bottom
            default:
                break;
            }
            std::memcpy(&s.rgb[(size_t(sy) * s.width + sx) * 3],
                        &u.rgb[(size_t(uy) * u.width + ux) * 3], 3);
        }
    }
    return s;
}

namespace
{

// Compresses the picture; `app1` (a whole segment, marker and length included) follows the
// JFIF APP0 when `jfif`, else stands right after SOI.
bool Compress(const OrientedPicture& p, bool jfif, const std::vector<uint8_t>* app1,
              std::vector<uint8_t>* out)
{
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    // libjpeg's standard handler ends the process on a fatal error, so such an error does not come
    // back as false.
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // Given a null buffer, libjpeg allocates the output itself and enlarges it as needed; the
    // caller has to release it with free.
    jpeg_mem_dest(&c, &buffer, &size);
    c.image_width = JDIMENSION(p.width);
    c.image_height = JDIMENSION(p.height);
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    // The defaults depend on in_color_space, so that is set first. They also reset quality,
    // sampling and the JFIF flag, so those are set afterwards.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 95, TRUE);
    for (int i = 0; i < 3; ++i)
        c.comp_info[i].h_samp_factor = c.comp_info[i].v_samp_factor = 1;
    c.write_JFIF_header = jfif ? TRUE : FALSE;
    jpeg_start_compress(&c, TRUE);
    // Markers are accepted only between jpeg_start_compress and the first scanline. libjpeg writes
    // the marker and length itself, so the first 4 bytes of app1 are skipped: a 1000-byte segment
    // passes on 996.
    if (app1)
        jpeg_write_marker(&c, JPEG_APP0 + 1, app1->data() + 4, unsigned(app1->size() - 4));
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(&p.rgb[size_t(c.next_scanline) * p.width * 3]);
        jpeg_write_scanlines(&c, &row, 1);
    }
    // Finishing flushes the last bytes and sets buffer and size, so neither may be read earlier.
    // Destroying the compressor leaves the buffer alone.
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    out->assign(buffer, buffer + size);
    std::free(buffer);
    return !out->empty();
}

// Takes one source pixel per target pixel without averaging. Rounding down keeps the index inside:
// from 400 to 160 columns, x = 159 reads column 397.
OrientedPicture Reduced(const OrientedPicture& p, int w, int h)
{
    OrientedPicture r{w, h, std::vector<uint8_t>(size_t(w) * h * 3)};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            std::memcpy(&r.rgb[(size_t(y) * w + x) * 3],
                        &p.rgb[(size_t(y * p.height / h) * p.width + x * p.width / w) * 3], 3);
    return r;
}

} // namespace

bool WriteOrientedJpeg(const std::string& path, const OrientedPicture& picture, int orientation,
                       const ExifPlacement& placement, const OrientedPicture* thumbnailOf)
{
    std::vector<uint8_t> thumb;
    if (placement.thumbnail) {
        // As cameras make it: the stored picture reduced, 160 across its longer side.
        const OrientedPicture& from = thumbnailOf ? *thumbnailOf : picture;
        const bool wide = from.width >= from.height;
        // A 400 x 300 picture gives 160 x 120. The shorter side rounds down, so a picture more
        // than 160 times as long as it is wide would get a side of 0.
        const int tw = wide ? 160 : 160 * from.width / from.height;
        const int th = wide ? 160 * from.height / from.width : 160;
        if (!Compress(Reduced(from, tw, th), false, nullptr, &thumb))
            return false;
    }
    ExifRecord rec;
    rec.littleEndian = !placement.bigEndian;
    rec.model = "ORIENTCAM";
    rec.dateTime = rec.dateTimeOriginal = "2024:03:04 05:06:07";
    rec.orientation = orientation;
    rec.width = uint32_t(picture.width);
    rec.height = uint32_t(picture.height);
    // The record holds only a pointer, so thumb has to live until BuildExifApp1 has returned.
    rec.thumbnail = thumb.empty() ? nullptr : thumb.data();
    rec.thumbnailLength = thumb.size();
    std::vector<uint8_t> app1, file;
    // The segment must be complete before Compress embeds it; the short circuit also skips
    // compression when building fails.
    if (BuildExifApp1(rec, &app1, nullptr) != 0 || !Compress(picture, placement.jfif, &app1, &file))
        return false;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    return bool(out);
}

// The upright file is written only if the tagged one succeeded. With thumbnails on, each file gets
// one reduced from its own stored pixels, so the tagged photo's thumbnail is turned like its main
// picture.
bool WriteOrientationPair(const std::string& taggedPath, const std::string& uprightPath,
                          const OrientedPicture& upright, int orientation,
                          const ExifPlacement& placement)
{
    return WriteOrientedJpeg(taggedPath, StoredForOrientation(upright, orientation), orientation,
                             placement) &&
           WriteOrientedJpeg(uprightPath, upright, 0, placement);
}

int FillOrientedPhoto(const std::string& path, ThumbnailCache* cache,
                      int (*drive)(const char* path), DibImage* grid, PhotoEntry* entry)
{
    PhotoFileRecord record;
    std::snprintf(record.path, sizeof record.path, "%s", path.c_str());
    PhotoEntryFill how;
    how.cache = cache;
    how.displayWidth = how.displayHeight = 96;
    how.cacheWidth = how.cacheHeight = 96;
    how.gridPicture = grid;
    // Without a grid picture the grid box is 0 x 0 rather than 96 x 96.
    how.gridWidth = how.gridHeight = grid ? 96 : 0;
    how.driveKind = drive;
    return FillPhotoEntry(entry, record, how);
}

// Comparing means lets compression noise within a block cancel out, while a misplaced picture
// still shifts them. Only whole blocks count: at width 100 and block 16, the last 4 columns are
// left out, and a picture smaller than one block gives 0.
int LargestBlockDifference(const uint8_t* a, const uint8_t* b, int width, int height, size_t stride,
                           int block)
{
    int largest = 0;
    for (int by = 0; by + block <= height; by += block) {
        for (int bx = 0; bx + block <= width; bx += block) {
            long sa[3] = {}, sb[3] = {};
            for (int y = by; y < by + block; ++y) {
                const uint8_t* pa = a + size_t(y) * stride + size_t(bx) * 3;
                const uint8_t* pb = b + size_t(y) * stride + size_t(bx) * 3;
                for (int i = 0; i < block * 3; ++i) {
                    sa[i % 3] += pa[i];
                    sb[i % 3] += pb[i];
                }
            }
            // The difference of the sums is divided once and rounded down: with 8 x 8 blocks, sums
            // 640 apart give 10, and sums less than 64 apart give 0.
            for (int k = 0; k < 3; ++k)
                largest = std::max<int>(largest, int(std::labs(sa[k] - sb[k]) / (block * block)));
        }
    }
    return largest;
}
