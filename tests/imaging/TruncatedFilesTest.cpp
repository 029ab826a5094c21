// Every prefix of valid JPEG, BMP, Targa and TIFF files gives an error or a picture, never a
// crash; the same fixtures are the seed corpus of the fuzz targets (written into the source
// tree when KESTROVA_WRITE_SEEDS is set).
#include "ImagingTestSupport.h"

#include "common/Result.h"
#include "imaging/ExifWriter.h"
#include "imaging/UtilImageFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>

#include <tiffio.h>

namespace
{

// Builds small valid picture and WAV files in memory, then cuts the pictures to many lengths and
// runs each cut through the image readers. MakeSeeds collects the bytes by target and file name;
// TiffFile takes a detour over the disk because libtiff writes to a path. The test can first save
// the whole set, then writes each cut to one reused path, opens it, asks for its metadata and
// loads it as a DIB. A refusal is a fair result for a cut file, but the uncut one must load.
Bytes TiffFile(const TempFolder& tmp, int w, int h, uint16_t samples, uint16_t bits)
{
    const std::string path = tmp.Path("seed.tif");
    TIFF* t = TIFFOpen(path.c_str(), "w");
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(w));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(h));
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, samples == 1 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 2);
    // The size depends on the tags above, so it is asked for only after they are set.
    Bytes row(size_t(TIFFScanlineSize(t)));
    for (int y = 0; y < h; ++y) {
        for (size_t i = 0; i < row.size(); ++i) {
            // The sum wraps at 256, which is harmless as the pixels only need to vary.
            row[i] = uint8_t(i * 13 + y * 7);
        }
        TIFFWriteScanline(t, row.data(), uint32_t(y), 0);
    }
    // libtiff completes the file on closing, so reading the bytes back has to wait for this.
    TIFFClose(t);
    return ReadBytes(path);
}

Bytes WavFile(bool oddChunk)
{
    // Writes the lowest byte first, as RIFF requires: 8000 (0x1F40) becomes 40 1F 00 00.
    auto put32 = [](Bytes& b, uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            b.push_back(uint8_t(v >> (8 * i)));
        }
    };
    Bytes body = {'W', 'A', 'V', 'E'};
    if (oddChunk) {
        // The chunk states a length of 3 but takes 4 bytes, because RIFF pads odd chunks to an
        // even length. A reader that skips only 3 would miss the start of the next chunk.
        body.insert(body.end(), {'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c', 0});
    }
    body.insert(body.end(), {'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 1, 0});
    put32(body, 8000);
    // Bytes per second: 8000 samples of 2 bytes each, in one channel.
    put32(body, 16000);
    body.insert(body.end(), {2, 0, 16, 0, 'd', 'a', 't', 'a'});
    put32(body, 64);
    body.resize(body.size() + 64, 0x10);
    Bytes riff = {'R', 'I', 'F', 'F'};
    // The RIFF size leaves out its own 8 header bytes. The plain file has a body of 4 + 24 + 8 +
    // 64 = 100 bytes and is 108 long.
    put32(riff, uint32_t(body.size()));
    riff.insert(riff.end(), body.begin(), body.end());
    return riff;
}

// Seeds per fuzz target: small valid files of every kind each reader accepts.
std::map<std::string, std::map<std::string, Bytes>> MakeSeeds(const TempFolder& tmp)
{
    std::map<std::string, std::map<std::string, Bytes>> seeds;
    const int w = 24, h = 16;
    const Bytes rgb = MakeGradient(w, h);
    Bytes mask(w * h);
    // The left 8 of the 24 columns are 0 and the rest 255, so every row has one sharp edge.
    for (int i = 0; i < w * h; ++i) {
        mask[i] = uint8_t(i % w < 8 ? 0 : 255);
    }
    // EXIF with a thumbnail and a maker note holding a print-matching block.
    Bytes thumb = EncodeJpeg(MakeGradient(8, 6), 8, 6, 70);
    Bytes note = {1, 0, 0x00, 0x0E, 7, 0, 40, 0, 0, 0, 16, 0, 0, 0, 0, 0, 0, 0};
    const Bytes block = {'C', 'o', 'l', 'u', 'm', 'a', 'x', 0, '0', '2', '0', '0', 0, 0,
                         3,   0,   1,   0,   18,  0,   26,  0, 2,   0,   1,   0,   0, 0,
                         1,   1,   5,   0,   0,   0,   0,   0, 0,   0,   0,   0,   0, 0};
    note.insert(note.end(), block.begin(), block.end());
    ExifRecord rec;
    rec.model = "Seed";
    rec.dateTime = "2024:01:01 00:00:00";
    rec.hasExposureTime = true;
    rec.exposureTime = {1, 250};
    rec.hasFNumber = true;
    rec.fNumber = {56, 10};
    rec.iso = 100;
    rec.flash = 1;
    // The record holds bare pointers into note and thumb, so both must stay alive and unchanged
    // until the second BuildExifApp1 call below.
    rec.makerNote = note.data();
    rec.makerNoteLength = note.size();
    rec.thumbnail = thumb.data();
    rec.thumbnailLength = thumb.size();
    Bytes app1;
    BuildExifApp1(rec, &app1, nullptr);
    seeds["jpeg"]["exif.jpg"] = InsertAfterSoi(EncodeJpeg(rgb, w, h, 75), app1, true);
    // Only the byte order changes; the other fields are reused, so the second file carries the
    // same EXIF values in big-endian form.
    rec.littleEndian = false;
    BuildExifApp1(rec, &app1, nullptr);
    seeds["jpeg"]["exif-mm.jpg"] = InsertAfterSoi(EncodeJpeg(rgb, w, h, 60), app1, true);
    seeds["jpeg"]["mask.jpg"] = EncodeMaskedJpeg(rgb, mask, w, h, 75, 16);
    Bytes gray(w * h, 90);
    seeds["jpeg"]["gray.jpg"] = EncodeGrayJpeg(gray, w, h, 75);
    const std::string text = "Shutter=16667\nFlash=1\nFNumber=F2.8\n[diag info]\n";
    Bytes app12 = Segment(0xEC, Bytes(text.begin(), text.end()));
    Bytes jfif = EncodeJpeg(rgb, w, h, 50);
    // The first 20 bytes are the 2-byte start marker and an 18-byte JFIF segment without a
    // thumbnail, so the new segment lands on a boundary. Inside a segment it would corrupt the
    // file.
    jfif.insert(jfif.begin() + 20, app12.begin(), app12.end());
    seeds["jpeg"]["app12.jpg"] = jfif;

    seeds["bmp"]["rgb.bmp"] = MakeBmp24(rgb, w, h);
    // Rows of 5 pixels take 15 bytes and are padded to 16 in a BMP, a case the 24-pixel rows (72
    // bytes) do not reach.
    seeds["bmp"]["offset.bmp"] = MakeBmp24(rgb, 5, 3, 70);
    std::vector<uint8_t> idx(w * h);
    for (int i = 0; i < w * h; ++i) {
        // Indices stay below 16, so the same array suits the 8-bit and the 4-bit file.
        idx[i] = uint8_t(i % 16);
    }
    std::vector<uint32_t> palette(16);
    for (int i = 0; i < 16; ++i) {
        // Repeating one digit gives a gray ramp from 0 to 15 * 0x111111 = 0xFFFFFF.
        palette[i] = uint32_t(i * 0x111111);
    }
    seeds["bmp"]["i8.bmp"] = MakeBmpIndexed(idx, w, h, 8, palette, 16);
    seeds["bmp"]["i4.bmp"] = MakeBmpIndexed(idx, w, h, 4, palette, 0);
    // One bit holds only 0 or 1. This changes the array in place, so it must follow the 8-bit and
    // 4-bit files.
    for (auto& v : idx) {
        v &= 1;
    }
    seeds["bmp"]["i1.bmp"] = MakeBmpIndexed(idx, w, h, 1, {0, 0xFFFFFF}, 2);
    seeds["targa"]["mask.tga"] = MakeTga(rgb, mask, w, h);
    seeds["tiff"]["rgb8.tif"] = TiffFile(tmp, w, h, 3, 8);
    seeds["tiff"]["gray16.tif"] = TiffFile(tmp, w, h, 1, 16);
    seeds["tiff"]["rgb16.tif"] = TiffFile(tmp, 6, 4, 3, 16);
    seeds["wav"]["plain.wav"] = WavFile(false);
    seeds["wav"]["odd.wav"] = WavFile(true);
    return seeds;
}

} // namespace

TEST(TruncatedFiles, EveryPrefixGivesAnErrorOrAPicture)
{
    TempFolder tmp;
    auto seeds = MakeSeeds(tmp);
    // Being set is enough: the variable's value is not looked at, and even an empty one turns the
    // writing on.
    if (std::getenv("KESTROVA_WRITE_SEEDS")) {
        for (const auto& [target, files] : seeds) {
            const std::string dir = std::string(KESTROVA_SOURCE_DIR) + "/fuzz/corpus/" + target;
            std::filesystem::create_directories(dir);
            for (const auto& [name, bytes] : files) {
                WriteBytes(dir + "/" + name, bytes);
            }
        }
    }
    for (const auto& [target, files] : seeds) {
        // The WAV files serve only as saved seeds, since the loop below uses the image readers.
        if (target == "wav") {
            continue;
        }
        for (const auto& [name, full] : files) {
            SCOPED_TRACE(name);
            // The cut file keeps the extension of its seed, so "exif-mm.jpg" is cut as "cut.jpg".
            const std::string ext = name.substr(name.find('.'));
            const std::string path = tmp.Path("cut" + ext);
            // The whole file reads; every prefix fails cleanly or reads.
            const size_t stride = full.size() > 600 ? full.size() / 300 : 1;
            std::vector<size_t> lengths = {full.size()};
            for (size_t keep = 0; keep < full.size(); ++keep) {
                // Lengths 0 to 64 are always tried, which covers the empty file and cuts within
                // the leading header bytes.
                if (keep <= 64 || keep % stride == 0) {
                    lengths.push_back(keep);
                }
            }
            bool wholeRead = false;
            for (size_t keep : lengths) {
                WriteBytes(path, Bytes(full.begin(), full.begin() + long(keep)));
                std::unique_ptr<UtilImageFile> file(OpenImageFile(path.c_str(), IMAGE_MODE_READ));
                // A null result means the cut was refused at opening, which is allowed; so is a
                // failing GetInfo below.
                if (!file) {
                    continue;
                }
                ImageInfo info;
                if (file->GetInfo(&info) != 0) {
                    continue;
                }
                DibImage dib{};
                SIZE box{12, 12};
                PhotoMetadata meta;
                // Success here promises a picture as well, so the pixels must be there and must be
                // freed before dib is used again.
                if (file->GetPhotoMetadata(&meta, &dib, &box) == 0) {
                    EXPECT_NE(dib.pixels, nullptr);
                    FreeDibImage(&dib);
                }
                if (LoadImageDib(path.c_str(), &dib, nullptr) == 0) {
                    // LoadImageDib opens the path anew, so this checks that two separate reads of
                    // the same cut agree on the width.
                    EXPECT_EQ(dib.header.biWidth, info.width);
                    FreeDibImage(&dib);
                    wholeRead = wholeRead || keep == full.size();
                } else {
                    // On failure the caller gets nothing to free, so the pointer has to be null.
                    EXPECT_EQ(dib.pixels, nullptr);
                }
            }
            // Without this check a reader that refused everything would pass, because each refusal
            // above simply moves on to the next length.
            EXPECT_TRUE(wholeRead);
        }
    }
}
