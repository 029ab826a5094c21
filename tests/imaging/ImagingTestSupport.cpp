// Fixture encoders and folders for the image-file tests.
#include "ImagingTestSupport.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <unistd.h>

#include "common/UtilFile.h"

extern "C" {
#include <jpeglib.h>
}

// Builds image files in memory for tests and gives them a private folder to live in. JPEG fixtures
// run through one library encoding routine, and some have their bytes patched or segments spliced
// in afterwards. BMP, Targa and TIFF fixtures are laid out byte by byte, so header fields can
// disagree with the content. Sample and index rows are passed in top-down, and the BMP and Targa
// builders turn them bottom-up. A TempFolder also becomes the program's temporary folder, which is
// process-wide state, so it should exist before the code under test needs one.
TempFolder::TempFolder()
{
    std::string base = std::filesystem::temp_directory_path().string() + "/kestrova-img-XXXXXX";
    // mkdtemp replaces the trailing X characters in place, so it needs a writable buffer with its
    // own terminating zero.
    std::vector<char> buf(base.begin(), base.end());
    buf.push_back(0);
    if (!mkdtemp(buf.data())) {
        throw std::runtime_error("mkdtemp");
    }
    dir_ = buf.data();
    std::string withSep = dir_ + "/";
    // The program's setting is given with the closing slash, while dir_ is kept without one
    // because Path adds its own.
    SetTempFolder(withSep.c_str(), 4);
}

TempFolder::~TempFolder()
{
    // With an error code, a failed removal is ignored instead of throwing out of a destructor.
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

std::vector<std::string> TempFolder::List() const
{
    std::vector<std::string> names;
    // The iterator doesn't descend into subfolders and gives names in no fixed order, so callers
    // should not rely on the order.
    for (const auto& e : std::filesystem::directory_iterator(dir_)) {
        names.push_back(e.path().filename().string());
    }
    return names;
}

void WriteBytes(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

Bytes ReadBytes(const std::string& path)
{
    // A file that can't be opened gives an empty result rather than an error.
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

Bytes MakeGradient(int width, int height, int seed)
{
    Bytes rgb(size_t(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &rgb[(size_t(y) * width + x) * 3];
            // Red runs from 0 in the first column to 255 in the last, and green does the same down
            // the rows. The divisor falls back to 1 for a single column or row, which would
            // otherwise divide by zero.
            p[0] = uint8_t(x * 255 / (width > 1 ? width - 1 : 1));
            p[1] = uint8_t(y * 255 / (height > 1 ? height - 1 : 1));
            // Blue wraps modulo 256. Seed 3 starts it at 48, and seeds 16 apart give the same
            // picture.
            p[2] = uint8_t((x + y) * 4 + seed * 16);
        }
    }
    return rgb;
}

namespace
{

// Owns the buffer that the library's memory destination allocates with malloc. The library fills
// in both fields, so the struct has to outlive the compressor's use of it.
struct MemoryDest {
    unsigned char* data = nullptr;
    unsigned long size = 0;
    ~MemoryDest() { std::free(data); }
};

// Runs one whole compression for the encoders. `in` describes the samples handed over and `stored`
// what the file holds; when the two are equal the library leaves the values unconverted. The order
// of the setup calls matters, since several of them reset fields set earlier.
Bytes Compress(int width, int height, int components, J_COLOR_SPACE in, J_COLOR_SPACE stored,
               const Bytes& samples, int quality, bool jfif, const Bytes* app5,
               bool progressive = false, int restartMcus = 0, int restartRows = 0)
{
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    // The standard error manager ends the process on a fatal library error, so no failure path
    // follows.
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    MemoryDest dest;
    jpeg_mem_dest(&c, &dest.data, &dest.size);
    c.image_width = JDIMENSION(width);
    c.image_height = JDIMENSION(height);
    c.input_components = components;
    c.in_color_space = in;
    // The defaults are derived from in_color_space, so that field has to be set before this call.
    jpeg_set_defaults(&c);
    jpeg_set_colorspace(&c, stored);
    jpeg_set_quality(&c, quality, TRUE);
    // Must follow jpeg_set_colorspace, which chooses this flag itself from the stored colour
    // space.
    c.write_JFIF_header = jfif ? TRUE : FALSE;
    // The library turns the Adobe marker on for CMYK. Without it, the APP5 signature is the sole
    // mark that tells a masked picture from plain CMYK.
    if (stored == JCS_CMYK) {
        c.write_Adobe_marker = FALSE;
    }
    if (progressive) {
        jpeg_simple_progression(&c);
    }
    // When restart_in_rows is above 0, the library works out the interval from it and overrides
    // this value.
    c.restart_interval = unsigned(restartMcus);
    c.restart_in_rows = restartRows;
    jpeg_start_compress(&c, TRUE);
    if (app5) {
        // Extra markers are accepted only between the start of compression and the first scanline.
        jpeg_write_marker(&c, JPEG_APP0 + 5, app5->data(), unsigned(app5->size()));
    }
    const size_t stride = size_t(width) * components;
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(&samples[c.next_scanline * stride]);
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    // The bytes are copied out before dest frees the library's buffer. Data and size are final
    // only after jpeg_finish_compress.
    return Bytes(dest.data, dest.data + dest.size);
}

uint8_t Clamp(double v)
{
    // Adding 0.5 before the cast rounds to nearest: 99.6 becomes 100. The limits are checked first
    // because casting an out-of-range double is undefined.
    return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v + 0.5);
}

} // namespace

Bytes EncodeJpeg(const Bytes& rgb, int width, int height, int quality, bool jfif)
{
    return Compress(width, height, 3, JCS_RGB, JCS_YCbCr, rgb, quality, jfif, nullptr);
}

Bytes EncodeClaimingProgressiveJpeg(int claimedWidth, int claimedHeight)
{
    return EncodeClaimingJpeg(claimedWidth, claimedHeight, 3, true);
}

Bytes EncodeClaimingJpeg(int claimedWidth, int claimedHeight, int components, bool progressive)
{
    const Bytes rgb = MakeGradient(16, 16);
    Bytes samples = rgb;
    if (components == 1) {
        // The gray picture takes the red channel of the gradient, one byte out of every three.
        samples.resize(16 * 16);
        for (size_t i = 0; i < samples.size(); ++i) {
            samples[i] = rgb[3 * i];
        }
    }
    const J_COLOR_SPACE space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    Bytes jpeg = Compress(16, 16, components, space, components == 1 ? JCS_GRAYSCALE : JCS_YCbCr,
                          samples, 90, true, nullptr, progressive);
    // SOF0 or SOF2: marker, length (2), precision (1), height (2), width (2).
    const uint8_t frame = progressive ? 0xC2 : 0xC0;
    // Starts after the SOI and patches the first frame header it finds, leaving the scans
    // untouched. A height of 3000 (0x0BB8) is stored as 0x0B, 0xB8. Each side has 16 bits, so
    // claims go up to 65535.
    for (size_t i = 2; i + 8 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && jpeg[i + 1] == frame) {
            jpeg[i + 5] = uint8_t(claimedHeight >> 8);
            jpeg[i + 6] = uint8_t(claimedHeight);
            jpeg[i + 7] = uint8_t(claimedWidth >> 8);
            jpeg[i + 8] = uint8_t(claimedWidth);
            break;
        }
    }
    return jpeg;
}

Bytes EncodeGrayJpeg(const Bytes& gray, int width, int height, int quality)
{
    return Compress(width, height, 1, JCS_GRAYSCALE, JCS_GRAYSCALE, gray, quality, true, nullptr);
}

Bytes EncodeRestartJpeg(const Bytes& samples, int width, int height, int components, int quality,
                        int restartMcus, int restartRows)
{
    const J_COLOR_SPACE space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    return Compress(width, height, components, space, components == 1 ? JCS_GRAYSCALE : JCS_YCbCr,
                    samples, quality, true, nullptr, false, restartMcus, restartRows);
}

Bytes EncodeRgbStoredJpeg(const Bytes& rgb, int width, int height, int quality)
{
    // JFIF is left out because a decoder takes a three-component JFIF file as YCbCr. The Adobe
    // marker that the library writes for RGB then says that no transform was applied.
    return Compress(width, height, 3, JCS_RGB, JCS_RGB, rgb, quality, false, nullptr);
}

Bytes EncodeMaskedJpeg(const Bytes& rgb, const Bytes& mask, int width, int height, int quality,
                       int app5Length)
{
    Bytes samples(size_t(width) * height * 4);
    for (size_t i = 0; i < size_t(width) * height; ++i) {
        double r = rgb[3 * i], g = rgb[3 * i + 1], b = rgb[3 * i + 2];
        // The usual JFIF conversion is done here, because Compress is told that the samples are
        // CMYK and stores the four planes as given. Pure red (255, 0, 0) gives Y 76, Cb 85 and Cr
        // 255.
        samples[4 * i] = Clamp(0.299 * r + 0.587 * g + 0.114 * b);
        samples[4 * i + 1] = Clamp(-0.168736 * r - 0.331264 * g + 0.5 * b + 128);
        samples[4 * i + 2] = Clamp(0.5 * r - 0.418688 * g - 0.081312 * b + 128);
        samples[4 * i + 3] = uint8_t(255 - mask[i]);
    }
    Bytes app5;
    if (app5Length > 0) {
        const char sig[] = "VEVIDAR";
        app5.assign(size_t(app5Length), 0);
        // Bytes after the signature stay zero, and a length below 7 keeps just the part that fits.
        std::memcpy(app5.data(), sig, std::min<size_t>(7, app5.size()));
    }
    return Compress(width, height, 4, JCS_CMYK, JCS_CMYK, samples, quality, false,
                    app5Length > 0 ? &app5 : nullptr);
}

Bytes Segment(uint8_t marker, const Bytes& data)
{
    // The length counts its own two bytes but not the marker, so 16 data bytes are written as 18.
    // More than 65533 data bytes would not fit the field.
    Bytes s = {0xFF, marker, uint8_t((data.size() + 2) >> 8), uint8_t(data.size() + 2)};
    s.insert(s.end(), data.begin(), data.end());
    return s;
}

Bytes InsertAfterSoi(const Bytes& jpeg, const Bytes& segment, bool dropApp0)
{
    size_t rest = 2;
    if (dropApp0 && jpeg.size() > 6 && jpeg[2] == 0xFF && jpeg[3] == 0xE0) {
        // The length at offset 4 includes itself, so adding it to 4 lands on the next marker. A
        // plain JFIF APP0 of length 16 gives 20.
        rest = 4 + (size_t(jpeg[4]) << 8 | jpeg[5]);
    }
    Bytes out = {0xFF, 0xD8};
    out.insert(out.end(), segment.begin(), segment.end());
    out.insert(out.end(), jpeg.begin() + long(rest), jpeg.end());
    return out;
}

Bytes DecodeJpeg(const Bytes& jpeg, int* width, int* height)
{
    jpeg_decompress_struct d;
    jpeg_error_mgr err;
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, jpeg.data(), (unsigned long)jpeg.size());
    jpeg_read_header(&d, TRUE);
    // Reading the header picks a default output space, so the choice has to come after it and
    // before decompression starts.
    d.out_color_space = JCS_RGB;
    jpeg_start_decompress(&d);
    *width = int(d.output_width);
    *height = int(d.output_height);
    Bytes rgb(size_t(*width) * *height * 3);
    while (d.output_scanline < d.output_height) {
        JSAMPROW row = &rgb[size_t(d.output_scanline) * *width * 3];
        jpeg_read_scanlines(&d, &row, 1);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    return rgb;
}

namespace
{

void Put16(Bytes& b, size_t at, uint16_t v)
{
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}
void Put32(Bytes& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i) {
        b[at + i] = uint8_t(v >> (8 * i));
    }
}

// Writes the 14-byte file header and the 40-byte info header, all little-endian. Offset, colour
// count and image size are taken as given and not checked against the data. The height is
// positive, which means that rows are stored bottom-up.
Bytes BmpHeaders(int width, int height, int bits, uint32_t offset, uint32_t colours,
                 uint32_t imageSize)
{
    Bytes b(54, 0);
    b[0] = 'B';
    b[1] = 'M';
    Put32(b, 10, offset);
    Put32(b, 14, 40);
    Put32(b, 18, uint32_t(width));
    Put32(b, 22, uint32_t(height));
    Put16(b, 26, 1);
    Put16(b, 28, uint16_t(bits));
    Put32(b, 34, imageSize);
    Put32(b, 46, colours);
    return b;
}

} // namespace

Bytes MakeBmp24(const Bytes& rgb, int width, int height, uint32_t pixelOffset)
{
    // Rows are padded to four bytes: 37 pixels need 111 bytes and take 112.
    const size_t stride = (size_t(width) * 24 + 31) / 32 * 4;
    Bytes b = BmpHeaders(width, height, 24, pixelOffset, 0, uint32_t(stride * height));
    // An offset above 54 leaves a gap of nonzero filler, so a reader that ignores the offset gets
    // wrong pixels. An offset below 54 would cut into the headers.
    b.resize(pixelOffset, 0x77);
    for (int y = height - 1; y >= 0; --y) {
        size_t start = b.size();
        b.resize(start + stride, 0);
        for (int x = 0; x < width; ++x) {
            const uint8_t* p = &rgb[(size_t(y) * width + x) * 3];
            b[start + 3 * x] = p[2];
            b[start + 3 * x + 1] = p[1];
            b[start + 3 * x + 2] = p[0];
        }
    }
    Put32(b, 2, uint32_t(b.size()));
    return b;
}

Bytes MakeBmpIndexed(const std::vector<uint8_t>& indices, int width, int height, int bits,
                     const std::vector<uint32_t>& paletteBgr, uint32_t declaredColours)
{
    const size_t stride = (size_t(width) * bits + 31) / 32 * 4;
    // The pixel offset follows the palette really written, while declaredColours goes to the
    // header unchanged, so the two may differ.
    const uint32_t offset = uint32_t(54 + paletteBgr.size() * 4);
    Bytes b = BmpHeaders(width, height, bits, offset, declaredColours, uint32_t(stride * height));
    for (uint32_t c : paletteBgr) {
        b.push_back(uint8_t(c));
        b.push_back(uint8_t(c >> 8));
        b.push_back(uint8_t(c >> 16));
        b.push_back(0);
    }
    for (int y = height - 1; y >= 0; --y) {
        Bytes row(stride, 0);
        for (int x = 0; x < width; ++x) {
            uint8_t v = indices[size_t(y) * width + x];
            if (bits == 8) {
                row[x] = v;
            } else if (bits == 4) {
                // The left pixel of a pair takes the high four bits. Indices have to stay below
                // 16, or an odd column would spill into its neighbour.
                row[x / 2] |= uint8_t(x % 2 == 0 ? v << 4 : v);
            } else {
                // Any other depth is packed as one bit per pixel, leftmost in the top bit: column
                // 10 goes to byte 1, bit 5.
                row[x / 8] |= uint8_t((v & 1) << (7 - x % 8));
            }
        }
        b.insert(b.end(), row.begin(), row.end());
    }
    return b;
}

Bytes MakeTga(const Bytes& rgb, const Bytes& mask, int width, int height)
{
    Bytes b(18, 0);
    // Type 2 is uncompressed true colour. The descriptor byte stays 0, which puts the origin at
    // the bottom left and matches the row order below.
    b[2] = 2;
    Put16(b, 12, uint16_t(width));
    Put16(b, 14, uint16_t(height));
    b[16] = 32;
    for (int y = height - 1; y >= 0; --y) {
        for (int x = 0; x < width; ++x) {
            const uint8_t* p = &rgb[(size_t(y) * width + x) * 3];
            b.push_back(p[2]);
            b.push_back(p[1]);
            b.push_back(p[0]);
            b.push_back(mask[size_t(y) * width + x]);
        }
    }
    return b;
}

// Works in two passes: the first fixes where each directory and value goes, the second writes
// them. Pointers to later directories can therefore be filled in directly. Counts, types and tags
// are written as given, even where they contradict the values.
Bytes BuildTiff(bool little, const std::vector<TiffDirectory>& dirs, const std::vector<int>& chain,
                const Bytes& extra, uint32_t* extraOffset)
{
    auto put16 = [little](Bytes& b, size_t at, uint32_t v) {
        b[at + (little ? 0 : 1)] = uint8_t(v);
        b[at + (little ? 1 : 0)] = uint8_t(v >> 8);
    };
    auto put32 = [little](Bytes& b, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            b[at + (little ? i : 3 - i)] = uint8_t(v >> (8 * i));
        }
    };
    auto typeSize = [](uint16_t t) -> size_t {
        return t == 3 || t == 8                         ? 2
               : t == 4 || t == 9 || t == 11 || t == 13 ? 4
               : t == 5 || t == 10 || t == 12           ? 8
                                                        : 1;
    };
    std::vector<uint32_t> dirAt(dirs.size());
    uint32_t at = 8;
    for (size_t d = 0; d < dirs.size(); ++d) {
        // Directories are packed one after another from offset 8. One with three entries takes 2 +
        // 36 + 4 = 42 bytes, so the next starts at 50.
        dirAt[d] = at;
        at += uint32_t(2 + 12 * dirs[d].entries.size() + 4);
    }
    // Value bytes of every entry.
    std::vector<std::vector<Bytes>> values(dirs.size());
    size_t dataSize = 0;
    for (size_t d = 0; d < dirs.size(); ++d) {
        for (const TiffEntry& e : dirs[d].entries) {
            Bytes v;
            if (!e.numbers.empty()) {
                // Eight-byte types are written as four-byte halves, so a RATIONAL needs two
                // numbers per value.
                size_t unit = typeSize(e.type) == 8 ? 4 : typeSize(e.type);
                v.assign(e.numbers.size() * unit, 0);
                for (size_t i = 0; i < e.numbers.size(); ++i) {
                    if (unit == 1) {
                        v[i] = uint8_t(e.numbers[i]);
                    } else if (unit == 2) {
                        put16(v, i * 2, e.numbers[i]);
                    } else {
                        put32(v, i * 4, e.numbers[i]);
                    }
                }
            } else {
                v.assign(e.text.begin(), e.text.end());
                if (e.type == 2) {
                    v.push_back(0);
                }
            }
            if (v.size() > 4) {
                // Odd lengths are padded to keep offsets even. The second pass advances by the
                // same rule, and the two must stay in step or values would run into `extra`.
                dataSize += v.size() + (v.size() & 1);
            }
            values[d].push_back(v);
        }
    }
    const uint32_t extraAt = uint32_t(at + dataSize);
    Bytes b(extraAt + extra.size(), 0);
    b[0] = b[1] = little ? 'I' : 'M';
    put16(b, 2, 42);
    put32(b, 4, dirs.empty() ? 0 : dirAt[0]);
    uint32_t data = at;
    for (size_t d = 0; d < dirs.size(); ++d) {
        const auto& entries = dirs[d].entries;
        put16(b, dirAt[d], uint32_t(entries.size()));
        for (size_t i = 0; i < entries.size(); ++i) {
            const TiffEntry& e = entries[i];
            const size_t p = dirAt[d] + 2 + 12 * i;
            put16(b, p, e.tag);
            put16(b, p + 2, e.type);
            put32(b, p + 4, e.count);
            const Bytes& v = values[d][i];
            // A pointer takes the place of the entry's own value, whatever numbers or text it has.
            if (e.pointsTo >= 0) {
                put32(b, p + 8, dirAt[size_t(e.pointsTo)]);
            } else if (e.pointsTo == -2) {
                put32(b, p + 8, extraAt);
            } else if (v.size() <= 4) {
                // Short values sit in the entry itself, left-aligned in both byte orders, with the
                // rest of the field zero.
                std::copy(v.begin(), v.end(), b.begin() + long(p + 8));
            } else {
                put32(b, p + 8, data);
                std::copy(v.begin(), v.end(), b.begin() + long(data));
                data += uint32_t(v.size() + (v.size() & 1));
            }
        }
        uint32_t next = 0;
        // Each neighbouring pair in `chain` makes one link: {0, 2} points directory 0 at directory
        // 2, and 2 ends with 0. Listing {0, 1, 0} makes a loop. If a directory has several
        // successors, the last one wins.
        for (size_t c = 0; c + 1 < chain.size(); ++c) {
            if (size_t(chain[c]) == d) {
                next = dirAt[size_t(chain[c + 1])];
            }
        }
        put32(b, dirAt[d] + 2 + 12 * entries.size(), next);
    }
    std::copy(extra.begin(), extra.end(), b.begin() + long(extraAt));
    if (extraOffset) {
        *extraOffset = extraAt;
    }
    return b;
}
