// Camera-like benchmark photos: a landscape-like scene (sky over textured ground with a wavy
// horizon), value-noise texture at several scales and per-pixel sensor noise, made row by row
// so that a 48-megapixel photo never has to be held whole, written by libjpeg at a camera's
// quality with an EXIF block from the program's own EXIF writer.
#include "CameraPhotos.h"

#include "imaging/ExifWriter.h"

#include <algorithm>
#include <atomic>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

extern "C" {
#include <jpeglib.h>
}

namespace fs = std::filesystem;

namespace
{

// Raised when the record of a kept set must change with the picture model.
constexpr int kModelVersion = 1;
constexpr const char* kRecordName = ".camera-photos";
constexpr int kThumbWidth = 160;

uint32_t Hash(uint32_t a, uint32_t b, uint32_t c)
{
    uint32_t h =
        a * 0x9E3779B1u ^ (b + 0x7F4A7C15u) * 0x85EBCA77u ^ (c + 0x165667B1u) * 0xC2B2AE3Du;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return h;
}

int Clamp255(int v)
{
    return v < 0 ? 0 : v > 255 ? 255 : v;
}

// Value noise: random bytes on a lattice of `cell` pixels, interpolated bilinearly.
struct NoiseLayer {
    uint32_t stream = 0;
    int cell = 1;
    int amplitude = 0; // in 1/256 of a level per lattice unit away from 128

    int Lattice(int ix, int iy) const
    {
        return int(Hash(stream, uint32_t(ix), uint32_t(iy)) >> 24);
    }

    // The layer at one point, 0 to 255 (for the thumbnail).
    int At(int x, int y) const
    {
        const int ix = x / cell, iy = y / cell;
        const int fx = (x % cell) * 256 / cell, fy = (y % cell) * 256 / cell;
        const int top = Lattice(ix, iy) * (256 - fx) + Lattice(ix + 1, iy) * fx;
        const int bottom = Lattice(ix, iy + 1) * (256 - fx) + Lattice(ix + 1, iy + 1) * fx;
        return (top * (256 - fy) + bottom * fy) >> 16;
    }

    // The layer along row y, minus 128 and scaled by the amplitude, added into out[0..width).
    void AddRow(int y, int width, std::vector<int>& columns, int* out) const
    {
        const int iy = y / cell, fy = (y % cell) * 256 / cell;
        const int n = width / cell + 2;
        columns.resize(size_t(n));
        for (int ix = 0; ix < n; ++ix)
            columns[size_t(ix)] = Lattice(ix, iy) * (256 - fy) + Lattice(ix, iy + 1) * fy;
        int ix = 0, within = 0;
        for (int x = 0; x < width; ++x) {
            const int fx = within * 256 / cell;
            const int v = (columns[size_t(ix)] * (256 - fx) + columns[size_t(ix) + 1] * fx) >> 16;
            out[x] += (v - 128) * amplitude;
            if (++within == cell) {
                within = 0;
                ++ix;
            }
        }
    }
};

// One photo's scene, fixed by the seed and the photo's number.
class Scene
{
  public:
    Scene(int width, int height, uint32_t seed, int index) : width_(width), height_(height)
    {
        const uint32_t base = Hash(seed, uint32_t(index), 0xC0FFEEu);
        auto pick = [&](uint32_t k, int lo, int hi) {
            return lo + int(Hash(base, k, 7) % uint32_t(hi - lo + 1));
        };
        const int skyHue = pick(1, 0, 2);
        sky_[0] = pick(2, 90, 160);
        sky_[1] = pick(3, 130, 190);
        sky_[2] = pick(4, 190, 245);
        if (skyHue == 1) // an evening sky
            std::swap(sky_[0], sky_[2]);
        ground_[0] = pick(5, 40, 140);
        ground_[1] = pick(6, 60, 150);
        ground_[2] = pick(7, 20, 90);
        horizon_ = height * pick(8, 35, 60) / 100;
        const int scale = width / 4000 > 0 ? width / 4000 : 1;
        horizonWave_ = {Hash(base, 10, 1), 300 * scale, 0};
        // Ground texture at three scales; the sky gets a quarter of it.
        layers_[0] = {Hash(base, 11, 1), 160 * scale, pick(12, 90, 130)};
        layers_[1] = {Hash(base, 13, 1), 24 * scale, pick(14, 70, 100)};
        layers_[2] = {Hash(base, 15, 1), 3, pick(16, 100, 130)};
        tint_ = {Hash(base, 17, 1), 400 * scale, 40};
        noiseStream_ = Hash(base, 18, 1);
        horizonRows_.resize(size_t(width));
        for (int x = 0; x < width; ++x)
            horizonRows_[size_t(x)] = horizon_ + (horizonWave_.At(x, 0) - 128) * height / 1024;
    }

    // Row y as RGB bytes.
    void Row(int y, uint8_t* rgb)
    {
        texture_.assign(size_t(width_), 0);
        for (const NoiseLayer& l : layers_)
            l.AddRow(y, width_, columns_, texture_.data());
        tintRow_.assign(size_t(width_), 0);
        tint_.AddRow(y, width_, columns_, tintRow_.data());
        uint32_t r = Hash(noiseStream_, uint32_t(y), 3) | 1u;
        const int blend = std::max(1, height_ / 200);
        for (int x = 0; x < width_; ++x) {
            // 0 in the sky, 256 on the ground, blended over a few rows at the horizon.
            const int w = std::clamp((y - horizonRows_[size_t(x)]) * 128 / blend + 128, 0, 256);
            const int textureGain = 64 + 192 * w / 256;
            const int light = (texture_[size_t(x)] >> 8) * textureGain >> 8;
            const int tint = tintRow_[size_t(x)] >> 8;
            // Sensor noise: a sum of four random bytes is nearly normal; about 3 levels of
            // luminance noise and 2 of colour noise.
            r ^= r << 13;
            r ^= r >> 17;
            r ^= r << 5;
            const int luma =
                (int(r & 255) + int(r >> 8 & 255) + int(r >> 16 & 255) + int(r >> 24) - 510) * 3 /
                148;
            const int chroma = int(r * 2654435761u >> 28) - 8;
            for (int c = 0; c < 3; ++c) {
                const int colour = (sky_[c] * (256 - w) + ground_[c] * w) >> 8;
                const int shade = c == 0 ? tint : c == 2 ? -tint : 0;
                const int n = luma + (c == 1 ? 0 : c == 0 ? chroma : -chroma) / 4;
                rgb[size_t(x) * 3 + size_t(c)] = uint8_t(Clamp255(colour + light + shade + n));
            }
        }
    }

    // The thumbnail: the scene sampled at the middle of each block, without the fine texture
    // and the noise that a reduction averages away.
    std::vector<uint8_t> Thumbnail(int tw, int th) const
    {
        std::vector<uint8_t> rgb(size_t(tw) * size_t(th) * 3);
        for (int ty = 0; ty < th; ++ty)
            for (int tx = 0; tx < tw; ++tx) {
                const int x = (2 * tx + 1) * width_ / (2 * tw);
                const int y = (2 * ty + 1) * height_ / (2 * th);
                const int w = y < horizonRows_[size_t(x)] ? 0 : 256;
                const int light = ((layers_[0].At(x, y) - 128) * layers_[0].amplitude >> 8) *
                                      (64 + 192 * w / 256) >>
                                  8;
                const int tint = (tint_.At(x, y) - 128) * tint_.amplitude >> 8;
                for (int c = 0; c < 3; ++c) {
                    const int colour = (sky_[c] * (256 - w) + ground_[c] * w) >> 8;
                    const int shade = c == 0 ? tint : c == 2 ? -tint : 0;
                    rgb[(size_t(ty) * size_t(tw) + size_t(tx)) * 3 + size_t(c)] =
                        uint8_t(Clamp255(colour + light + shade));
                }
            }
        return rgb;
    }

  private:
    int width_, height_;
    int sky_[3], ground_[3];
    int horizon_;
    NoiseLayer horizonWave_;
    NoiseLayer layers_[3];
    NoiseLayer tint_;
    uint32_t noiseStream_;
    std::vector<int> horizonRows_, texture_, tintRow_, columns_;
};

struct JpegError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void ErrorExit(j_common_ptr c)
{
    JpegError* e = reinterpret_cast<JpegError*>(c->err);
    c->err->format_message(c, e->message);
    std::longjmp(e->jump, 1);
}

// Compresses rows from `next(y, row)` into an open file; an APP1 segment (marker and length
// included) goes right after SOI in place of a JFIF header, as cameras write it, or after the
// JFIF header with `jfif`.
template <typename NextRow>
bool Compress(std::FILE* f, int width, int height, int quality, const std::vector<uint8_t>* app1,
              NextRow next, std::string* error, bool jfif = false)
{
    jpeg_compress_struct c;
    JpegError err;
    c.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = ErrorExit;
    std::vector<uint8_t> row(size_t(width) * 3);
    if (setjmp(err.jump)) {
        *error = err.message;
        jpeg_destroy_compress(&c);
        return false;
    }
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, f);
    c.image_width = JDIMENSION(width);
    c.image_height = JDIMENSION(height);
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, quality, TRUE);
    // 4:2:2: chroma halved across only.
    c.comp_info[0].h_samp_factor = 2;
    c.comp_info[0].v_samp_factor = 1;
    c.write_JFIF_header = app1 == nullptr || jfif ? TRUE : FALSE;
    jpeg_start_compress(&c, TRUE);
    if (app1 != nullptr)
        jpeg_write_marker(&c, JPEG_APP0 + 1, app1->data() + 4, unsigned(app1->size() - 4));
    for (int y = 0; y < height; ++y) {
        next(y, row.data());
        JSAMPROW p = row.data();
        jpeg_write_scanlines(&c, &p, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    return true;
}

bool ThumbnailJpeg(const std::vector<uint8_t>& rgb, int width, int height,
                   std::vector<uint8_t>* out, std::string* error)
{
    char* buffer = nullptr;
    size_t size = 0;
    std::FILE* f = open_memstream(&buffer, &size);
    if (f == nullptr) {
        *error = "no memory for the thumbnail";
        return false;
    }
    const bool ok = Compress(
        f, width, height, 85, nullptr,
        [&](int y, uint8_t* row) {
            std::memcpy(row, rgb.data() + size_t(y) * size_t(width) * 3, size_t(width) * 3);
        },
        error);
    std::fclose(f);
    if (ok)
        out->assign(buffer, buffer + size);
    std::free(buffer);
    return ok;
}

// Exposure and date of photo i: a camera's settings that change from shot to shot.
struct Shot {
    char date[32];
    ExifRational exposure, fNumber;
    int iso;
};

Shot ShotOf(uint32_t seed, int index)
{
    static const ExifRational kExposures[] = {{1, 60}, {1, 125}, {1, 250}, {1, 500}, {1, 1000}};
    static const ExifRational kFNumbers[] = {{28, 10}, {40, 10}, {56, 10}, {80, 10}, {110, 10}};
    static const int kIsos[] = {100, 200, 400, 800};
    const uint32_t h = Hash(seed, uint32_t(index), 0x5107u);
    Shot s;
    // One shot every 37 seconds from 2024-05-17 09:00:00, so dates sort as numbers do.
    const long seconds = 9L * 3600 + 37L * index;
    const long day = 17 + seconds / 86400, inDay = seconds % 86400;
    std::snprintf(s.date, sizeof s.date, "2024:05:%02ld %02ld:%02ld:%02ld", std::min(day, 31L),
                  inDay / 3600, inDay / 60 % 60, inDay % 60);
    s.exposure = kExposures[h % 5];
    s.fNumber = kFNumbers[h / 5 % 5];
    s.iso = kIsos[h / 25 % 4];
    return s;
}

// Where stored pixel (sx, sy) of a picture of sw x sh stands upright for an EXIF orientation:
// the orientation names the upright sides along which stored row 0 and column 0 lie.
void UprightPlace(int orientation, int sx, int sy, int sw, int sh, int* ux, int* uy)
{
    *ux = sx, *uy = sy;
    switch (orientation) {
    case 2:
        *ux = sw - 1 - sx;
        break;
    case 3:
        *ux = sw - 1 - sx, *uy = sh - 1 - sy;
        break;
    case 4:
        *uy = sh - 1 - sy;
        break;
    case 5:
        *ux = sy, *uy = sx;
        break;
    case 6:
        *ux = sh - 1 - sy, *uy = sx;
        break;
    case 7:
        *ux = sh - 1 - sy, *uy = sw - 1 - sx;
        break;
    case 8:
        *ux = sy, *uy = sw - 1 - sx;
        break;
    default:
        break;
    }
}

bool Across(int orientation)
{
    return orientation >= 5 && orientation <= 8;
}

// Upright rows of w x h stored as a camera held at `orientation` stores them.
std::vector<uint8_t> StoredRows(const std::vector<uint8_t>& upright, int w, int h, int orientation)
{
    const int sw = Across(orientation) ? h : w, sh = Across(orientation) ? w : h;
    std::vector<uint8_t> stored(upright.size());
    for (int sy = 0; sy < sh; ++sy)
        for (int sx = 0; sx < sw; ++sx) {
            int ux = 0, uy = 0;
            UprightPlace(orientation, sx, sy, sw, sh, &ux, &uy);
            std::memcpy(&stored[(size_t(sy) * sw + sx) * 3], &upright[(size_t(uy) * w + ux) * 3],
                        3);
        }
    return stored;
}

// What makes photo i what it is; the count is not part of it.
std::string RecordText(const CameraPhotoOptions& o)
{
    std::ostringstream s;
    s << "model " << kModelVersion << " megapixels " << o.megapixels << " thumbnail "
      << (o.thumbnail ? 1 : 0) << " seed " << o.seed << " quality " << o.quality << " size "
      << o.width << "x" << o.height << " orientation " << o.orientation << " jfif "
      << (o.jfif ? 1 : 0) << " big-endian " << (o.bigEndian ? 1 : 0) << "\n";
    return s.str();
}

} // namespace

bool CameraPhotoSize(int megapixels, int* width, int* height)
{
    switch (megapixels) {
    case 12:
        *width = 4000, *height = 3000;
        return true;
    case 24:
        *width = 6000, *height = 4000;
        return true;
    case 48:
        *width = 8000, *height = 6000;
        return true;
    default:
        return false;
    }
}

bool CameraPhotoSize(const CameraPhotoOptions& o, int* width, int* height)
{
    if (o.width > 0 && o.height > 0) {
        *width = o.width, *height = o.height;
        return o.width <= 65500 && o.height <= 65500;
    }
    return CameraPhotoSize(o.megapixels, width, height);
}

std::string CameraPhotoName(int index)
{
    char name[32];
    std::snprintf(name, sizeof name, "photo%04d.jpg", index);
    return name;
}

bool WriteCameraPhoto(const std::string& path, const CameraPhotoOptions& o, int index,
                      std::string* error)
{
    int width = 0, height = 0;
    if (!CameraPhotoSize(o, &width, &height)) {
        *error = "a photo is 12, 24 or 48 megapixels";
        return false;
    }
    if (o.quality < 1 || o.quality > 100) {
        *error = "the quality is 1 to 100";
        return false;
    }
    if (o.orientation < 0 || o.orientation > 8) {
        *error = "the orientation is 1 to 8 (0: none)";
        return false;
    }
    Scene scene(width, height, o.seed, index);
    // A camera held otherwise than upright stores the scene turned or mirrored: the whole
    // picture is made first and stored from it.
    const bool stored = o.orientation >= 2;
    std::vector<uint8_t> picture;
    if (stored) {
        picture.resize(size_t(width) * size_t(height) * 3);
        for (int y = 0; y < height; ++y)
            scene.Row(y, picture.data() + size_t(y) * size_t(width) * 3);
        picture = StoredRows(picture, width, height, o.orientation);
    }
    const int storedWidth = Across(o.orientation) ? height : width;
    const int storedHeight = Across(o.orientation) ? width : height;
    std::vector<uint8_t> thumb;
    if (o.thumbnail) {
        const int th = kThumbWidth * height / width;
        std::vector<uint8_t> small = scene.Thumbnail(kThumbWidth, th);
        if (stored)
            small = StoredRows(small, kThumbWidth, th, o.orientation);
        const int sw = Across(o.orientation) ? th : kThumbWidth;
        const int sh = Across(o.orientation) ? kThumbWidth : th;
        if (!ThumbnailJpeg(small, sw, sh, &thumb, error))
            return false;
    }
    const Shot shot = ShotOf(o.seed, index);
    ExifRecord rec;
    rec.model = "Kestrova Bench Camera";
    rec.dateTime = rec.dateTimeOriginal = rec.dateTimeDigitized = shot.date;
    std::memcpy(rec.exifVersion, "0230", 4);
    rec.hasExposureTime = true;
    rec.exposureTime = shot.exposure;
    rec.hasFNumber = true;
    rec.fNumber = shot.fNumber;
    rec.iso = shot.iso;
    rec.flash = 0;
    rec.orientation = o.orientation;
    rec.littleEndian = !o.bigEndian;
    rec.width = uint32_t(storedWidth);
    rec.height = uint32_t(storedHeight);
    rec.thumbnail = o.thumbnail ? thumb.data() : nullptr;
    rec.thumbnailLength = o.thumbnail ? thumb.size() : 0;
    std::vector<uint8_t> app1;
    if (BuildExifApp1(rec, &app1, nullptr) != 0) {
        *error = "the EXIF block does not fit its segment";
        return false;
    }
    const std::string part = path + ".part";
    std::FILE* f = std::fopen(part.c_str(), "wb");
    if (f == nullptr) {
        *error = "cannot write " + part + ": " + std::strerror(errno);
        return false;
    }
    std::vector<char> buffer(size_t(1) << 20);
    std::setvbuf(f, buffer.data(), _IOFBF, buffer.size());
    bool ok = Compress(
        f, storedWidth, storedHeight, o.quality, &app1,
        [&](int y, uint8_t* row) {
            if (stored)
                std::memcpy(row, picture.data() + size_t(y) * size_t(storedWidth) * 3,
                            size_t(storedWidth) * 3);
            else
                scene.Row(y, row);
        },
        error, o.jfif);
    if (std::ferror(f) && ok) {
        *error = "cannot write " + part;
        ok = false;
    }
    if (std::fclose(f) != 0 && ok) {
        *error = "cannot write " + part;
        ok = false;
    }
    std::error_code ec;
    if (ok) {
        fs::rename(part, path, ec);
        if (ec) {
            *error = "cannot rename " + part + ": " + ec.message();
            ok = false;
        }
    }
    if (!ok)
        fs::remove(part, ec);
    return ok;
}

std::vector<std::string> MakeCameraPhotoSet(const std::string& folder, int count,
                                            const CameraPhotoOptions& o, int threads, bool reuse,
                                            std::string* error)
{
    std::vector<std::string> paths;
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) {
        *error = "cannot make " + folder + ": " + ec.message();
        return {};
    }
    for (int i = 0; i < count; ++i)
        paths.push_back(folder + "/" + CameraPhotoName(i));
    const std::string record = folder + "/" + kRecordName;
    const std::string wanted = RecordText(o);
    // Photos of the same options are the same photos: a kept folder needs only those it lacks.
    bool keep = false;
    if (reuse) {
        std::ifstream in(record);
        const std::string kept((std::istreambuf_iterator<char>(in)), {});
        keep = kept == wanted;
    }
    fs::remove(record, ec);
    // Photos of a larger set made earlier would join a folder scan.
    for (const fs::directory_entry& e : fs::directory_iterator(folder, ec)) {
        int index = -1;
        char tail = 0;
        const std::string name = e.path().filename().string();
        if (std::sscanf(name.c_str(), "photo%d.jp%c", &index, &tail) == 2 && index >= count &&
            name == CameraPhotoName(index))
            fs::remove(e.path(), ec);
    }
    std::atomic<int> next{0};
    std::atomic<bool> failed{false};
    std::mutex errorLock;
    auto work = [&] {
        for (int i = next++; i < count && !failed; i = next++) {
            std::string why;
            if (keep && fs::is_regular_file(paths[size_t(i)]))
                continue;
            if (!WriteCameraPhoto(paths[size_t(i)], o, i, &why)) {
                std::lock_guard<std::mutex> lock(errorLock);
                if (!failed.exchange(true))
                    *error = why;
            }
        }
    };
    std::vector<std::thread> pool;
    for (int t = 0; t < std::max(1, std::min(threads, count)); ++t)
        pool.emplace_back(work);
    for (std::thread& t : pool)
        t.join();
    if (failed)
        return {};
    std::ofstream(record) << wanted;
    return paths;
}
