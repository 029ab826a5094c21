// Photo metadata: EXIF written by our writer and built by hand in both byte orders, the JPEG
// metadata kinds, the APP12 text, the print-matching block and the text formatters.
#include "ImagingTestSupport.h"

#include "common/Result.h"
#include "imaging/ExifWriter.h"
#include "imaging/UtilImageFileJpeg.h"
#include "imaging/UtilTiffTagReader.h"

#include <gtest/gtest.h>

#include "platform/CodePage.h"

#include <clocale>
#include <cstring>

namespace
{

// The flag decides whether the encoder writes its own JFIF APP0. Tests that build the marker
// sequence themselves pass false, so that no encoder segment gets between theirs.
Bytes SmallJpeg(bool jfif = true)
{
    return EncodeJpeg(MakeGradient(16, 12), 16, 12, 80, jfif);
}

// `rec` holds raw pointers to the maker note and the thumbnail, so the caller's buffers must live
// until this returns. A failed build is recorded with EXPECT because ASSERT macros can't be used
// in a function that returns a value.
Bytes JpegWithExif(const ExifRecord& rec)
{
    std::vector<uint8_t> app1;
    EXPECT_EQ(BuildExifApp1(rec, &app1, nullptr), 0);
    return InsertAfterSoi(SmallJpeg(), app1, true);
}

// A file that can't be opened is recorded as a failure but doesn't stop the caller: it gets a
// default PhotoMetadata, and its own expectations still run against that.
PhotoMetadata ReadMeta(const std::string& path)
{
    std::unique_ptr<UtilImageFile> file(OpenImageFile(path.c_str(), IMAGE_MODE_READ));
    PhotoMetadata meta;
    EXPECT_TRUE(file);
    if (file) {
        EXPECT_EQ(file->GetPhotoMetadata(&meta, nullptr, nullptr), 0);
    }
    return meta;
}

// A JPEG whose APP1 holds the given TIFF structure.
Bytes JpegWithTiff(const Bytes& tiff)
{
    // The six bytes "Exif\0\0" come before the TIFF header. Offsets inside `tiff` count from the
    // byte after them, so a structure from BuildTiff can be appended unchanged.
    Bytes data = {'E', 'x', 'i', 'f', 0, 0};
    data.insert(data.end(), tiff.begin(), tiff.end());
    return InsertAfterSoi(SmallJpeg(), Segment(0xE1, data), true);
}

// A maker note holding a plain directory with one 0x0E00 entry whose offset, counted from
// the entry, points at the block that follows.
Bytes MakerNote(bool little, const Bytes& block)
{
    // The layout is a 2-byte entry count, one 12-byte entry and a 4-byte link to the next
    // directory, 18 bytes in all. The zero fill leaves that link at 0, which ends the chain.
    Bytes note(2 + 12 + 4, 0);
    // The low byte goes first for little endian and second for big endian. Tag 0x0E00 at byte 2
    // becomes 00 0E or 0E 00.
    auto put16 = [&](size_t at, uint16_t v) {
        note[at + (little ? 0 : 1)] = uint8_t(v);
        note[at + (little ? 1 : 0)] = uint8_t(v >> 8);
    };
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            note[at + (little ? i : 3 - i)] = uint8_t(v >> (8 * i));
        }
    };
    put16(0, 1);
    put16(2, 0x0E00);
    put16(4, 7);
    // Type 7 counts single bytes, so the count is the block's length. As that is more than four
    // bytes, the entry's value field holds an offset instead of the data.
    put32(6, uint32_t(block.size()));
    put32(10, 12 + 4); // from the entry at byte 2 to the block at byte 18
    note.insert(note.end(), block.begin(), block.end());
    return note;
}

// One entry takes six bytes in the block. ColumaxBlock writes the tag in the block's byte order
// but copies `v` as it stands, so a multi-byte value must already be ordered by the caller, for
// example through Word.
struct BlockEntry {
    uint16_t tag;
    uint8_t v[4];
};

// A print-matching block; `matrix` (nine num/den pairs) is placed after the entries and
// `extra` after it; tag 3's value must be its offset from the block's origin.
Bytes ColumaxBlock(bool little, const char* version, const std::vector<BlockEntry>& entries,
                   const std::vector<int32_t>& tail = {})
{
    // The header is 16 bytes: the 8-byte name with its zero, four version characters, two zero
    // bytes and the 16-bit entry count. TailOffsetFromEntry relies on this size.
    Bytes b = {'C', 'o', 'l', 'u', 'm', 'a', 'x', 0};
    // Exactly four characters are taken and no terminator, so `version` must be at least four
    // characters long, as in "0200".
    b.insert(b.end(), version, version + 4);
    b.push_back(0);
    b.push_back(0);
    uint16_t n = uint16_t(entries.size());
    if (little) {
        b.push_back(uint8_t(n));
        b.push_back(uint8_t(n >> 8));
    } else {
        b.push_back(uint8_t(n >> 8));
        b.push_back(uint8_t(n));
    }
    for (const BlockEntry& e : entries) {
        if (little) {
            b.push_back(uint8_t(e.tag));
            b.push_back(uint8_t(e.tag >> 8));
        } else {
            b.push_back(uint8_t(e.tag >> 8));
            b.push_back(uint8_t(e.tag));
        }
        b.insert(b.end(), e.v, e.v + 4);
    }
    // Each tail word is written in the block's byte order. The cast to unsigned first makes the
    // shifts well defined for negative values too.
    for (int32_t v : tail) {
        for (int i = 0; i < 4; ++i) {
            b.push_back(uint8_t(uint32_t(v) >> (8 * (little ? i : 3 - i))));
        }
    }
    return b;
}

// Offset of the tail of a block with `n` entries, counted from the maker-note entry (the
// origin when the block is found through the entry): 16 bytes after the entry to the block.
uint32_t TailOffsetFromEntry(size_t n)
{
    // The first 16 leads from the entry to the block, the second skips the block header, and each
    // entry adds 6. With 9 entries the tail starts at 16 + 16 + 54 = 86. `n` must equal the number
    // of entries really written, or the offset points into the wrong data.
    return uint32_t(16 + 16 + 6 * n);
}

// Builds an entry whose four value bytes form one 32-bit number. For 86 they are 56 00 00 00 in
// hex when little endian and 00 00 00 56 when big endian.
BlockEntry Word(uint16_t tag, bool little, uint32_t v)
{
    BlockEntry e{tag, {}};
    for (int i = 0; i < 4; ++i) {
        e.v[little ? i : 3 - i] = uint8_t(v >> (8 * i));
    }
    return e;
}

// Takes a block the whole way: wrapped in a maker note, written by the EXIF writer, stored in a
// JPEG and read back through the image class. `little` must match the order the block was built
// in, since the note and the EXIF record use it as well.
PhotoMetadata ReadColumax(bool little, const Bytes& block)
{
    TempFolder tmp;
    ExifRecord rec;
    rec.littleEndian = little;
    Bytes note = MakerNote(little, block);
    // The record keeps a pointer into `note`, which is why the note is a named local that lives
    // until JpegWithExif has copied it into the file's bytes.
    rec.makerNote = note.data();
    rec.makerNoteLength = note.size();
    WriteBytes(tmp.Path("c.jpg"), JpegWithExif(rec));
    return ReadMeta(tmp.Path("c.jpg"));
}

} // namespace

TEST(PhotoMetadata, WrittenExifReadsBackInBothByteOrders)
{
    TempFolder tmp;
    Bytes thumb = EncodeJpeg(MakeGradient(8, 6), 8, 6, 80);
    // Byte order, EXIF version and the thumbnail are varied together, so that each order is
    // written once with a thumbnail and once without.
    struct Case {
        bool little;
        const char* version;
        bool thumbnail;
    } cases[] = {
        {true, "0210", true}, {false, "0210", false}, {true, "0230", false}, {false, "0230", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.little ? "II " : "MM ") + c.version);
        ExifRecord rec;
        rec.littleEndian = c.little;
        // The version field is four characters without a terminator, so it is copied as bytes and
        // not as a string.
        std::memcpy(rec.exifVersion, c.version, 4);
        rec.model = "A very long camera model name";
        rec.dateTime = "2023:01:02 03:04:05";
        rec.dateTimeOriginal = "2023:01:02 03:04:06";
        rec.dateTimeDigitized = "2023:01:02 03:04:07";
        rec.hasExposureTime = true;
        // 10/600 reduces to 1/60. The shutter speed set below would give 2^-3, or 1/8 s, so the
        // text "1/60s" also shows which of the two values was used.
        rec.exposureTime = {10, 600};
        rec.hasShutterSpeed = true; // ignored: the exposure time wins
        rec.shutterSpeedNum = 3;
        rec.shutterSpeedDen = 1;
        rec.hasFNumber = true;
        rec.fNumber = {28, 10};
        rec.iso = 400;
        rec.flash = 1;
        rec.orientation = 8;
        if (c.thumbnail) {
            rec.thumbnail = thumb.data();
            rec.thumbnailLength = thumb.size();
        }
        const std::string path = tmp.Path("e.jpg");
        WriteBytes(path, JpegWithExif(rec));
        PhotoMetadata meta = ReadMeta(path);
        EXPECT_EQ(meta.status, 0);
        EXPECT_STREQ(meta.shutterText, "1/60s");
        EXPECT_STREQ(meta.fNumberText, "F2.8");
        EXPECT_STREQ(meta.isoText, "ISO400");
        EXPECT_EQ(meta.flash, 1);
        // The model field keeps 19 bytes. The cut falls right after "camera", so the trailing
        // space is part of the expected text.
        EXPECT_STREQ(meta.modelText, "A very long camera ");
        EXPECT_EQ(meta.orientation, 8);
        EXPECT_STREQ(meta.dateTime, "2023:01:02 03:04:05");
        EXPECT_STREQ(meta.dateTimeOriginal, "2023:01:02 03:04:06");
        EXPECT_STREQ(meta.dateTimeDigitized, "2023:01:02 03:04:07");
        EXPECT_EQ(meta.hasPrintMatching, 0);
        // The record has no maker note, so the print-matching fields keep their defaults, and 22
        // is the default gamma.
        EXPECT_EQ(meta.gamma, 22);
        UtilImageFileJpeg file(path.c_str(), IMAGE_MODE_READ);
        EXPECT_EQ(file.HasExif(), 1);
        char date[20];
        ASSERT_EQ(file.GetDateTime(date, sizeof date), 0);
        EXPECT_STREQ(date, "2023:01:02 03:04:05");
        // The size passed includes the terminator: ten bytes leave room for nine characters. A
        // date that doesn't fit is shortened and still counts as success.
        char small[10];
        ASSERT_EQ(file.GetDateTime(small, sizeof small), 0);
        EXPECT_STREQ(small, "2023:01:0");
        char thumbPath[512];
        // Extraction must succeed exactly when a thumbnail was written, so the two conditions are
        // compared instead of testing success alone.
        EXPECT_EQ(file.ExtractExifThumbnail(thumbPath, sizeof thumbPath) == 0, c.thumbnail);
        if (c.thumbnail) {
            // The thumbnail must come out byte for byte as it went in, not decoded and encoded
            // again. The file it was extracted to is then removed here by the path that was
            // returned.
            EXPECT_EQ(ReadBytes(thumbPath), thumb);
            std::remove(thumbPath);
        }
    }
}

TEST(PhotoMetadata, ApexValuesAndFlashFromHandBuiltExif)
{
    TempFolder tmp;
    // APEX shutter values are powers of two: 59/10 gives 2^5.9 = 59.7, cut to 1/59s, and -2 gives
    // 4s. Aperture values are powers of the square root of two: 3 gives 2.83, shown as F2.8. The
    // shutter cap is 2^30, hence 1/1073741824s. A flash of -1 means that the tag was absent, while
    // 0x19 has the fired bit set and reads as 1.
    struct Case {
        std::vector<TiffEntry> exif;
        const char* shutter;
        const char* fnumber;
        int flash;
    } cases[] = {
        {{{37377, 10, 1, {59, 10}, "", -1}}, "1/59s", "", -1},
        {{{37377, 10, 1, {uint32_t(-2), 1}, "", -1}}, "4s", "", -1},
        {{{37378, 5, 1, {3, 1}, "", -1}}, "", "F2.8", -1},
        {{{37378, 5, 1, {4, 1}, "", -1}}, "", "F4", -1},
        {{{37385, 3, 1, {0}, "", -1}}, "", "", 0},
        {{{37385, 3, 1, {0x19}, "", -1}}, "", "", 1},
        // Zero denominators carry no value and never divide.
        {{{33434, 5, 1, {1, 0}, "", -1}, {33437, 5, 1, {28, 0}, "", -1}}, "", "", -1},
        {{{37377, 10, 1, {100000, 0}, "", -1}, {37378, 5, 1, {7, 0}, "", -1}}, "", "", -1},
        // Absurd APEX values are capped, never undefined.
        {{{37377, 10, 1, {0x7FFFFFFF, 1}, "", -1}}, "1/1073741824s", "", -1},
        {{{33434, 5, 1, {0, 5}, "", -1}}, "0s", "", -1},
        {{{33434, 5, 1, {20, 10}, "", -1}}, "2s", "", -1},
    };
    // Each case is built in both byte orders with the same expected texts, so a value read with
    // its bytes swapped shows up as a mismatch.
    for (bool little : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.shutter);
            // The last field of an entry is the index of a directory whose offset becomes the
            // entry's value, or -1 for none. Here tag 34665 points at directory 1, the EXIF
            // directory.
            TiffDirectory ifd0{{{272, 2, 4, {}, "Cam", -1}, {34665, 4, 1, {0}, "", 1}}};
            TiffDirectory exif{c.exif};
            // The last list names the directories on the main chain by index. The EXIF directory
            // isn't in it, as it is reached through its pointer in IFD0.
            WriteBytes(tmp.Path("h.jpg"), JpegWithTiff(BuildTiff(little, {ifd0, exif}, {0})));
            PhotoMetadata meta = ReadMeta(tmp.Path("h.jpg"));
            EXPECT_STREQ(meta.shutterText, c.shutter);
            EXPECT_STREQ(meta.fNumberText, c.fnumber);
            EXPECT_EQ(meta.flash, c.flash);
            EXPECT_STREQ(meta.modelText, "Cam");
        }
    }
    // No EXIF directory: the IFD0 values stand.
    TiffDirectory ifd0{{{272, 2, 4, {}, "Cam", -1}, {306, 2, 20, {}, "2020:02:02 02:02:02", -1}}};
    WriteBytes(tmp.Path("n.jpg"), JpegWithTiff(BuildTiff(true, {ifd0}, {0})));
    PhotoMetadata meta = ReadMeta(tmp.Path("n.jpg"));
    EXPECT_STREQ(meta.modelText, "Cam");
    EXPECT_STREQ(meta.dateTime, "2020:02:02 02:02:02");
    // An entry of an unknown type ends the reading and clears what was read.
    TiffDirectory bad{{{272, 2, 4, {}, "Cam", -1}, {300, 99, 1, {0}, "", -1}}};
    // The model comes before the entry of type 99 and has already been read when that entry is
    // met, so the empty text shows that earlier values are discarded as well.
    WriteBytes(tmp.Path("b.jpg"), JpegWithTiff(BuildTiff(true, {bad}, {0})));
    meta = ReadMeta(tmp.Path("b.jpg"));
    EXPECT_STREQ(meta.modelText, "");
    // Counts and offsets far past the file read as zeros, never outside the buffer.
    TiffDirectory huge{{{272, 2, 0xFFFFFFF0, {}, "", -1}, {34665, 4, 1, {0x7FFFFFF0}, "", -1}}};
    // The model's count is close to 2^32 and the EXIF pointer close to 2^31, so adding either to a
    // position in 32-bit arithmetic could overflow. The file has to be read through to the end
    // without finding a block.
    WriteBytes(tmp.Path("x.jpg"), JpegWithTiff(BuildTiff(false, {huge}, {0})));
    meta = ReadMeta(tmp.Path("x.jpg"));
    EXPECT_EQ(meta.hasPrintMatching, 0);
}

TEST(PhotoMetadata, JpegMetadataKinds)
{
    TempFolder tmp;
    // The smallest TIFF structure that holds together: a little-endian header whose offset 8 leads
    // to a directory of zero entries, followed by a zero link.
    const Bytes exifData = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0,
                            8,   0,   0,   0,   0, 0, 0,   0,   0,  0};
    const Bytes jfif = {'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0};
    const Bytes other = {'A', 'V', 'I', '1', 0};
    const Bytes text = {'S', 'h', 'u', 't', 't', 'e', 'r', '=', '1', '6', '6', '6', '7', '\n'};
    auto file = [&](std::vector<Bytes> segments) {
        Bytes b = {0xFF, 0xD8};
        for (const Bytes& s : segments) {
            b.insert(b.end(), s.begin(), s.end());
        }
        // The encoded image brings its own SOI, so its first two bytes are skipped. `b` already
        // starts with one, and the test's segments must sit directly behind it.
        Bytes rest = SmallJpeg(false);
        b.insert(b.end(), rest.begin() + 2, rest.end());
        return b;
    };
    // The order of segments decides the kind. EXIF counts when it comes first or after an APP0
    // that isn't JFIF, but not after a JFIF APP0. APP12 text counts after JFIF, even with another
    // APP0 in between. Where the result is an error, the kind is expected to be 0.
    struct Case {
        const char* name;
        Bytes bytes;
        int result, kind;
    } cases[] = {
        {"exif", file({Segment(0xE1, exifData)}), 0, JPEG_META_EXIF},
        {"other app0 then exif", file({Segment(0xE0, other), Segment(0xE1, exifData)}), 0,
         JPEG_META_EXIF},
        {"jfif then exif", file({Segment(0xE0, jfif), Segment(0xE1, exifData)}), ERR_BADFILE, 0},
        {"jfif then app12", file({Segment(0xE0, jfif), Segment(0xEC, text)}), 0, JPEG_META_APP12},
        {"jfif, app0, app12",
         file({Segment(0xE0, jfif), Segment(0xE0, other), Segment(0xEC, text)}), 0,
         JPEG_META_APP12},
        {"no app marker", SmallJpeg(false), ERR_BADFILE, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(tmp.Path("k.jpg"), c.bytes);
        UtilImageFileJpeg f(tmp.Path("k.jpg").c_str(), IMAGE_MODE_READ);
        int kind = 0;
        int64_t pos = 0;
        EXPECT_EQ(f.ClassifyJpegMetadata(&kind, &pos), c.result);
        EXPECT_EQ(kind, c.kind);
        PhotoMetadata meta;
        ASSERT_EQ(f.GetPhotoMetadata(&meta, nullptr, nullptr), 0);
        // Having no recognised metadata is not a failure of the call: GetPhotoMetadata still
        // returns 0 and reports the absence through a status of -1.
        EXPECT_EQ(meta.status, c.kind == 0 ? -1 : 0);
    }
}

TEST(PhotoMetadata, App12TextStopsAtItsTerminatingLine)
{
    TempFolder tmp;
    // Lines end in either CR LF or LF. The bracketed line ends the reading, so the ID and Shutter
    // lines after it must not replace "first" and 1/59s.
    const std::string text = "Shutter=16667\r\nFlash=1\nFNumber=0\nExpBias=-0.7\nLightS=18\n"
                             "ID=first\n[diag info]\nID=x\nShutter=1\n";
    const Bytes jfif = {'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0};
    Bytes seg = Segment(0xEC, Bytes(text.begin(), text.end()));
    Bytes b = InsertAfterSoi(SmallJpeg(true), Segment(0xE0, jfif), true);
    // APP12 has to follow the JFIF segment to be recognised. The SOI takes 2 bytes and the JFIF
    // segment 18: marker 2, length 2 and data 14.
    b.insert(b.begin() + 2 + 18, seg.begin(), seg.end());
    WriteBytes(tmp.Path("t.jpg"), b);
    PhotoMetadata meta = ReadMeta(tmp.Path("t.jpg"));
    EXPECT_EQ(meta.status, 0);
    // 1000000 / 16667 is 59.99, and the fraction is cut off instead of rounded, so the text says
    // 1/59s.
    EXPECT_STREQ(meta.shutterText, "1/59s");
    EXPECT_EQ(meta.flash, 1);
    // An F-number of 0 carries no value, so the text stays empty instead of becoming "F0".
    EXPECT_STREQ(meta.fNumberText, "");
    EXPECT_STREQ(meta.diagId, "first");
    EXPECT_DOUBLE_EQ(meta.exposureBias, -0.7);
    EXPECT_EQ(meta.lightSource, 5);
    // The text's flash numbers are mapped, not copied: 5 becomes 2, 7 becomes 3, and 2 counts as
    // 0.
    struct FlashCase {
        const char* value;
        int flash;
    } flashes[] = {{"0", 0}, {"1", 1}, {"5", 2}, {"7", 3}, {"2", 0}};
    for (const FlashCase& f : flashes) {
        std::string t = std::string("Flash=") + f.value + "\n[end]\n";
        Bytes s = Segment(0xEC, Bytes(t.begin(), t.end()));
        Bytes file = InsertAfterSoi(SmallJpeg(true), Segment(0xE0, jfif), true);
        file.insert(file.begin() + 2 + 18, s.begin(), s.end());
        WriteBytes(tmp.Path("f.jpg"), file);
        EXPECT_EQ(ReadMeta(tmp.Path("f.jpg")).flash, f.flash) << f.value;
    }
}

TEST(PhotoMetadata, TextFormatters)
{
    // Times of a second or more are cut to whole seconds, so 1234567890 microseconds give 1234s.
    // The 20-digit input exceeds a 64-bit integer and gives empty text, as do zero and text that
    // isn't a number.
    struct Shutter {
        const char* in;
        const char* out;
    } shutters[] = {{"16667", "1/59s"},
                    {"2000000", "2s"},
                    {"0", ""},
                    {"1234567890", "1234s"},
                    {"999999999999999", "999999999s"},
                    {"99999999999999999999", ""},
                    {"abc", ""}};
    for (const Shutter& s : shutters) {
        // The buffer starts with other text, so an empty result proves that the formatter wrote a
        // terminator itself for input it rejects.
        char out[16] = "unchanged";
        FormatShutterMicroseconds(s.in, sizeof out, out);
        EXPECT_STREQ(out, s.out) << s.in;
    }
    // Codes 0 and 3 stay as they are, 17 and 22 are moved down by 13 to 4 and 9, and 255 becomes
    // 11. Codes between the ranges and negative ones share 10.
    struct Light {
        const char* in;
        int code;
    } lights[] = {{"0", 0}, {"3", 3}, {"17", 4}, {"22", 9}, {"255", 11}, {"4", 10}, {"-1", 10}};
    for (const Light& l : lights) {
        // -5 is not among the expected codes, so a call that wrote nothing would fail the
        // comparison.
        int code = -5;
        MapLightSource(l.in, &code);
        EXPECT_EQ(code, l.code) << l.in;
    }
    // Numbers are written the "C" way whatever the user's locale.
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    // The name is copied because the string setlocale returns may be overwritten by the next call.
    std::string saved = old ? old : "C";
    // The German locale writes a decimal comma, which would turn the text into "F2,8" if the
    // formatter followed it. Where that locale isn't installed, the check is skipped.
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) {
        char out[16];
        ASSERT_TRUE(FormatFNumber(28, 10, out, sizeof out));
        EXPECT_STREQ(out, "F2.8");
        // The locale belongs to the whole process, so it is put back for the tests that run after
        // this one.
        std::setlocale(LC_NUMERIC, saved.c_str());
    }
}

TEST(PhotoMetadata, ExifDateIsCutOnAWholeCharacter)
{
    TempFolder tmp;
    // A double-byte character whose lead byte would be the last byte kept is dropped whole.
    const std::string date = std::string("2023:01:") + "\x82\xa0" + "03 04:05:06";
    // The count of an ASCII entry includes the terminating zero, hence the size plus one.
    TiffDirectory ifd0{{{306, 2, uint32_t(date.size() + 1), {}, date, -1}}};
    WriteBytes(tmp.Path("d.jpg"), JpegWithTiff(BuildTiff(true, {ifd0}, {0})));
    UtilImageFileJpeg file(tmp.Path("d.jpg").c_str(), IMAGE_MODE_READ);
    // Which bytes lead a double-byte character depends on the active code page. Under 932, 0x82 is
    // a lead byte and takes 0xA0 with it.
    ScopedCodePage sjis(CodePage::Cp932);
    // Ten bytes keep nine: the eight of "2023:01:" and then 0x82 alone, which is dropped. One byte
    // more in `wider` makes room for both halves.
    char text[10];
    ASSERT_EQ(file.GetDateTime(text, sizeof text), 0);
    EXPECT_STREQ(text, "2023:01:");
    char wider[11];
    ASSERT_EQ(file.GetDateTime(wider, sizeof wider), 0);
    EXPECT_STREQ(wider, "2023:01:\x82\xa0");
}

TEST(PhotoMetadata, ModelNamesAreCutOnAWholeCharacter)
{
    // The field keeps 19 bytes; a character that would be split there is left out whole.
    TempFolder tmp;
    // The first name fills the 19 bytes exactly and loses nothing. In the last one "Model " takes
    // 6 bytes and each é takes 2, so six of them end at byte 18 and the seventh would be split.
    struct Case {
        const char* model;
        const char* kept;
    } cases[] = {
        {"NineteenBytesModel1", "NineteenBytesModel1"},
        {"EighteenBytesModel\xC3\xA9XYZ", "EighteenBytesModel"},   // é at bytes 18-19
        {"SeventeenBytesMod\xE2\x80\x94XYZ", "SeventeenBytesMod"}, // a dash at 17-19
        {"Model \xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9 II",
         "Model \xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kept);
        ExifRecord rec;
        rec.model = c.model;
        WriteBytes(tmp.Path("m.jpg"), JpegWithExif(rec));
        EXPECT_STREQ(ReadMeta(tmp.Path("m.jpg")).modelText, c.kept);
    }
}

TEST(PhotoMetadata, TagReaderStaysInsideItsBuffer)
{
    TiffDirectory ifd0{{{272, 2, 4, {}, "Cam", -1}, {34665, 4, 1, {0}, "", 1}}};
    // 0x40000000 values of four bytes make 2^32 bytes, which wraps to 0 in 32-bit arithmetic. A
    // size check done in 32 bits would take the value for an empty one that fits.
    TiffDirectory exif{{{0x9000, 7, 4, {}, "0230", -1}, {513, 4, 0x40000000, {0}, "", -1}}};
    TiffDirectory ifd1{{{514, 4, 1, {77}, "", -1}}};
    for (bool little : {true, false}) {
        // The main chain runs from directory 0 to directory 2, while directory 1 hangs from the
        // EXIF pointer. Looking up tags from all three shows that both ways are followed.
        Bytes tiff = BuildTiff(little, {ifd0, exif, ifd1}, {0, 2});
        UtilTiffTagReader r;
        r.Init(tiff.data(), 0, tiff.size());
        uint16_t type;
        uint32_t count;
        size_t pos;
        ASSERT_EQ(r.FindTag(&type, &count, &pos, 0x9000), 1);
        EXPECT_EQ(std::memcmp(&tiff[pos], "0230", 4), 0);
        EXPECT_EQ(r.FindTag(&type, &count, &pos, 513), 0); // its value would lie outside
        uint32_t v = 0;
        // Tag 514 exists only in the second directory of the chain, so finding it proves that the
        // search goes on past IFD0 and its EXIF directory.
        EXPECT_EQ(r.FindNumber(514, &v), 1);
        EXPECT_EQ(v, 77u);
        EXPECT_EQ(r.HasDirectory(1), 1);
        // Three directories were built, but index 2 is absent: HasDirectory counts along the main
        // chain from 0 and leaves out the EXIF directory.
        EXPECT_EQ(r.HasDirectory(2), 0);
        // Every shorter buffer answers without reading past its end.
        for (size_t n = 0; n < tiff.size(); ++n) {
            // Each part is copied to a buffer of its own size, so a memory checker can notice a
            // read past its end. The answers themselves are ignored, since they depend on where
            // the cut falls.
            Bytes part(tiff.begin(), tiff.begin() + long(n));
            UtilTiffTagReader cut;
            cut.Init(part.data(), 0, part.size());
            cut.FindTag(&type, &count, &pos, 0x9000);
            cut.FindNumber(514, &v);
            cut.HasDirectory(1);
        }
    }
    // The mark says little endian, but 42 is stored high byte first and so reads as 10752. The
    // header is refused and no tag is found.
    Bytes bad = {'I', 'I', 0, 42, 8, 0, 0, 0};
    UtilTiffTagReader r;
    r.Init(bad.data(), 0, bad.size());
    uint16_t type;
    uint32_t count;
    size_t pos;
    EXPECT_EQ(r.FindTag(&type, &count, &pos, 272), 0);
}

TEST(PrintMatching, BlockValuesReachTheRecord)
{
    for (bool little : {true, false}) {
        SCOPED_TRACE(little ? "II" : "MM");
        // This must match the number of entries listed below, because the offset of the tail is
        // worked out from it before they exist.
        const size_t n = 9;
        // Matrix at the tail: nine rationals; then tag 11's six records and tag 14's groups.
        std::vector<int32_t> tail;
        const int32_t m[9] = {6098, 2053, 1492, 3111, 6257, 632, 194, 609, 7448};
        for (int32_t v : m) {
            tail.push_back(v);
            tail.push_back(10000);
        }
        // Each record is one value byte followed by three zeros. The tail is written as words in
        // the block's order, so the value is put into whichever end of the word is stored first.
        auto record = [&](uint8_t v) { return int32_t(little ? uint32_t(v) : uint32_t(v) << 24); };
        // 0xFB is -5 as a signed byte. It is the last of the six and shows that tag 11's values
        // are read with their sign.
        for (uint8_t v : {1, 2, 3, 4, 5, 0xFB}) {
            tail.push_back(record(v));
        }
        // Tag 14's nine values are stored in groups of three with a padding byte each: 1 2 3 0, 4
        // 5 6 0, 7 8 FF 0. The words differ between the orders so that the bytes come out the
        // same.
        tail.push_back(int32_t(little ? 0x00030201u : 0x01020300u));
        tail.push_back(int32_t(little ? 0x00060504u : 0x04050600u));
        tail.push_back(int32_t(little ? 0x00FF0807u : 0x0708FF00u));
        const uint32_t matrixAt = TailOffsetFromEntry(n);
        // The tail holds the matrix in 9 * 8 = 72 bytes, then tag 11's records in 6 * 4 = 24, then
        // tag 14's groups. This gives the offsets `matrixAt`, plus 72 and plus 96.
        std::vector<BlockEntry> entries = {
            {1, {}},
            {2, {1, 0, 0, 0}},
            Word(3, little, matrixAt),
            {7, {0xFF, 0, 0, 0}},
            Word(11, little, matrixAt + 72),
            {13, {0xFF, 0xFF, 0, 0}},
            Word(14, little, matrixAt + 96),
            {256, {8, 0, 0, 0}},
            {257, {3, 0, 0, 0}},
        };
        // Tag 1 holds two 16-bit numbers, the gamma and the negative gamma. The low byte of each
        // sits at 0 and 2 when little endian and at 1 and 3 when big endian.
        entries[0].v[little ? 0 : 1] = 18;
        entries[0].v[little ? 2 : 3] = 26;
        PhotoMetadata meta = ReadColumax(little, ColumaxBlock(little, "0200", entries, tail));
        ASSERT_EQ(meta.hasPrintMatching, 1);
        EXPECT_EQ(meta.gamma, 18);
        EXPECT_EQ(meta.gammaNegative, 26);
        EXPECT_EQ(meta.extendedRange, 1);
        EXPECT_DOUBLE_EQ(meta.colourMatrix[0][0], 0.6098);
        EXPECT_DOUBLE_EQ(meta.colourMatrix[2][2], 0.7448);
        EXPECT_EQ(meta.printOffsets[0], -1);
        // Tag 11 fills indices 4 to 9. Index 0 comes from tag 7, 13 and 14 from tag 13, and 15 to
        // 23 from tag 14.
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(meta.printOffsets[4 + i], i + 1);
        }
        EXPECT_EQ(meta.printOffsets[9], -5);
        EXPECT_EQ(meta.printOffsets[13], -1);  // offset 14 is signed
        EXPECT_EQ(meta.printOffsets[14], 255); // offset 15 is not
        EXPECT_EQ(meta.printOffsets[15], 1);
        EXPECT_EQ(meta.printOffsets[23], -1);
        EXPECT_EQ(meta.sceneStrength, 8);
        EXPECT_EQ(meta.sceneCode, 3);
    }
}

TEST(PrintMatching, ValidationAndAfterParseRules)
{
    const bool le = true;
    // The top bit marks a custom byte as set. In tag 258, 0x83 is the flag plus the value 3.
    auto flagged = [](uint16_t tag, uint8_t v) { return BlockEntry{tag, {v, 0, 0, 0}}; };
    std::vector<int32_t> badMatrix;
    for (int i = 0; i < 9; ++i) {
        badMatrix.push_back(i == 4 ? 25000 : 1000); // 2.5
        badMatrix.push_back(10000);
    }
    std::vector<int32_t> zeroDen(badMatrix);
    // Denominators sit at the odd positions, so index 9 belongs to the fifth element, the middle
    // of the matrix. Its numerator stays 25000.
    zeroDen[9] = 0;
    // Two outcomes must be kept apart. Wrong order, a missing scene 255 or an unflagged custom
    // byte voids the whole block, while a bad matrix leaves the block valid and replaces just the
    // matrix. Note that tag 7 may follow 257 but not 272, and that scene 3 still leaves
    // customValues[0] at 2.
    struct Case {
        const char* name;
        const char* version;
        std::vector<BlockEntry> entries;
        std::vector<int32_t> tail;
        int hasPrintMatching;
        int sceneCode;
        int custom2;
        int custom1;
        bool srgb;
    } cases[] = {
        {"custom values kept with scene 255",
         "0200",
         {{257, {255, 0, 0, 0}}, flagged(258, 0x83), flagged(272, 0x81)},
         {},
         1,
         255,
         3,
         2,
         true},
        {"scene 3 clears custom values",
         "0200",
         {{257, {3, 0, 0, 0}}, flagged(272, 0x81)},
         {},
         1,
         3,
         0,
         2,
         true},
        {"version 100 scene 255 becomes 0",
         "0100",
         {{257, {255, 0, 0, 0}}, flagged(258, 0x83)},
         {},
         1,
         0,
         0,
         0,
         true},
        {"scene 4 sets custom value 1", "0200", {{257, {4, 0, 0, 0}}}, {}, 1, 4, 0, 2, true},
        {"258 without 257 = 255", "0200", {flagged(258, 0x83)}, {}, 0, 0, 0, 0, true},
        {"tag 7 after 257", "0200", {{257, {1, 0, 0, 0}}, {7, {1, 0, 0, 0}}}, {}, 1, 1, 0, 0, true},
        {"tag 7 after 272", "0200", {flagged(272, 0x80), {7, {1, 0, 0, 0}}}, {}, 0, 0, 0, 0, true},
        {"unflagged custom byte",
         "0200",
         {{257, {255, 0, 0, 0}}, flagged(259, 0x10)},
         {},
         0,
         0,
         0,
         0,
         true},
        {"matrix element 2.5",
         "0200",
         {Word(3, le, TailOffsetFromEntry(1))},
         badMatrix,
         1,
         0,
         0,
         0,
         true},
        {"zero denominator",
         "0200",
         {Word(3, le, TailOffsetFromEntry(1))},
         zeroDen,
         1,
         0,
         0,
         0,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PhotoMetadata meta = ReadColumax(le, ColumaxBlock(le, c.version, c.entries, c.tail));
        EXPECT_EQ(meta.hasPrintMatching, c.hasPrintMatching);
        // The scene and custom values are compared only for a block that was accepted, as the
        // table's zeros for a voided one are fillers.
        if (c.hasPrintMatching) {
            EXPECT_EQ(meta.sceneCode, c.sceneCode);
            EXPECT_EQ(meta.customValues[1], c.custom2);
            EXPECT_EQ(meta.customValues[0], c.custom1);
        }
        // 0.7169 is the middle element of the default matrix. It is expected in voided blocks too,
        // so the matrix is filled in whether or not a block was accepted.
        EXPECT_DOUBLE_EQ(meta.colourMatrix[1][1], c.srgb ? 0.7169 : 0.0);
    }
}

TEST(PrintMatching, UnknownTypeAfterTheMakerNoteVoidsTheBlock)
{
    TempFolder tmp;
    Bytes note = MakerNote(true, ColumaxBlock(true, "0200", {{256, {9, 0, 0, 0}}}));
    TiffDirectory ifd0{{{34665, 4, 1, {0}, "", 1}}};
    // The order matters: the maker note comes first and its block is valid by itself, so the
    // result shows that the later entry of type 77 undoes a block already found.
    TiffDirectory exif{
        {{37500, 7, uint32_t(note.size()), {}, std::string(note.begin(), note.end()), -1},
         {40000, 77, 1, {0}, "", -1}}};
    WriteBytes(tmp.Path("v.jpg"), JpegWithTiff(BuildTiff(true, {ifd0, exif}, {0})));
    PhotoMetadata meta = ReadMeta(tmp.Path("v.jpg"));
    EXPECT_EQ(meta.hasPrintMatching, 0);
    // 5 is the default strength. Seeing it instead of the block's 9 shows that the values were
    // dropped along with the flag.
    EXPECT_EQ(meta.sceneStrength, 5);
}

TEST(PrintMatching, BlockFoundRelativeToTheTiffHeader)
{
    // The entry's offset counts from the TIFF header: the second place that is tried.
    TempFolder tmp;
    Bytes block = ColumaxBlock(true, "0200", {{256, {9, 0, 0, 0}}});
    uint32_t blockAt = 0;
    TiffDirectory ifd0{{{34665, 4, 1, {0}, "", 1}}};
    Bytes note(2 + 12 + 4, 0);
    // A little-endian directory written by hand: one entry, tag 0x0E00, type 7. Its byte count
    // stays 0, and its value field at bytes 10 to 13 is filled in once the block's position is
    // known.
    note[0] = 1;
    note[2] = 0x00;
    note[3] = 0x0E;
    note[4] = 7;
    TiffDirectory exif{{{37500, 7, uint32_t(note.size()), {}, "", -1}}};
    // The note must contain an offset that is known only after the file is laid out. The first
    // pass finds it and the second builds the file with it. The note keeps its size, so the block
    // doesn't move between passes.
    for (int pass = 0; pass < 2; ++pass) {
        // The entry holds its own copy of the note's bytes, so it has to be refreshed in each pass
        // to pick up the patched offset.
        exif.entries[0].text.assign(note.begin(), note.end());
        Bytes tiff = BuildTiff(true, {ifd0, exif}, {0}, block, &blockAt);
        // Two bytes are enough because this small structure stays well below 65536 bytes. The
        // upper two keep their zeros.
        note[10] = uint8_t(blockAt);
        note[11] = uint8_t(blockAt >> 8);
        if (pass == 1) {
            WriteBytes(tmp.Path("r.jpg"), JpegWithTiff(tiff));
        }
    }
    PhotoMetadata meta = ReadMeta(tmp.Path("r.jpg"));
    EXPECT_EQ(meta.hasPrintMatching, 1);
    EXPECT_EQ(meta.sceneStrength, 9);
}

namespace
{

// Every difference is reported in one run, since EXPECT goes on after a failure. The thumbnail
// offsets must be equal as well, so both readers have to count them from the same origin.
void ExpectSameResults(const ExifFileInfo& a, const ExifFileInfo& b)
{
    EXPECT_EQ(a.anyTag, b.anyTag);
    EXPECT_STREQ(a.shutterText, b.shutterText);
    EXPECT_STREQ(a.fNumberText, b.fNumberText);
    EXPECT_STREQ(a.isoText, b.isoText);
    EXPECT_STREQ(a.modelText, b.modelText);
    EXPECT_STREQ(a.dateTime, b.dateTime);
    EXPECT_STREQ(a.dateTimeOriginal, b.dateTimeOriginal);
    EXPECT_STREQ(a.dateTimeDigitized, b.dateTimeDigitized);
    EXPECT_EQ(a.flash, b.flash);
    EXPECT_EQ(a.orientation, b.orientation);
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.height, b.height);
    EXPECT_EQ(a.thumbnailOffset, b.thumbnailOffset);
    EXPECT_EQ(a.thumbnailLength, b.thumbnailLength);
}

// A maker note holding a version-200 print-matching block with a matrix after its entries.
Bytes SampleColumaxNote(bool little)
{
    const int32_t m[9] = {6098, 2053, 1492, 3111, 6257, 632, 194, 609, 7448};
    std::vector<int32_t> tail;
    for (int32_t v : m) {
        tail.push_back(v);
        tail.push_back(10000);
    }
    // The 4 given to TailOffsetFromEntry is the number of entries in this list. It puts the matrix
    // at 16 + 16 + 24 = 56, and adding an entry means changing it too.
    std::vector<BlockEntry> entries = {{1, {}}, Word(3, little, TailOffsetFromEntry(4)),
                                       {256, {8, 0, 0, 0}}, {257, {3, 0, 0, 0}}};
    entries[0].v[little ? 0 : 1] = 18;
    entries[0].v[little ? 2 : 3] = 26;
    return MakerNote(little, ColumaxBlock(little, "0200", entries, tail));
}

// The EXIF record of the reader comparisons: every exposure value with the maker note and the
// thumbnail, or (`full` false) only the APEX values. `note` and `thumb` must outlive it.
ExifRecord SampleExifRecord(bool little, bool full, const Bytes& note, const Bytes& thumb)
{
    ExifRecord rec;
    rec.littleEndian = little;
    rec.model = "MemCam";
    rec.orientation = full ? 6 : 3;
    rec.dateTime = "2023:01:02 03:04:05";
    rec.dateTimeOriginal = "2023:01:02 03:04:06";
    rec.dateTimeDigitized = "2023:01:02 03:04:07";
    rec.width = 640;
    rec.height = 480;
    if (full) {
        rec.hasExposureTime = true;
        rec.exposureTime = {10, 600};
        rec.hasFNumber = true;
        rec.fNumber = {28, 10};
        rec.iso = 400;
        rec.flash = 1;
        rec.makerNote = note.data();
        rec.makerNoteLength = note.size();
        rec.thumbnail = thumb.data();
        rec.thumbnailLength = thumb.size();
    } else {
        // Only the APEX values: they stand in for exposure time and F-number.
        rec.hasShutterSpeed = true;
        // 2^6 is 64, so this variant reads as 1/64s, distinct from the 1/60s of the full record.
        rec.shutterSpeedNum = 6;
        rec.shutterSpeedDen = 1;
        rec.hasAperture = true;
        rec.aperture = {3, 1};
        rec.flash = 0;
    }
    return rec;
}

} // namespace

TEST(PhotoMetadata, MemoryReaderGivesTheFileReadersResults)
{
    TempFolder tmp;
    Bytes thumb = EncodeJpeg(MakeGradient(8, 6), 8, 6, 80);
    for (bool little : {true, false}) {
        for (int variant = 0; variant < 2; ++variant) {
            SCOPED_TRACE(testing::Message() << (little ? "II " : "MM ") << variant);
            const Bytes note = SampleColumaxNote(little);
            // The record points into `note` and `thumb`, so both are named objects that outlive
            // the building of the APP1.
            const ExifRecord rec = SampleExifRecord(little, variant == 0, note, thumb);
            std::vector<uint8_t> app1;
            ExifLayout layout;
            ASSERT_EQ(BuildExifApp1(rec, &app1, &layout), 0);
            // The file is made from the same APP1 that the memory reader gets a slice of, so any
            // difference comes from the readers and not from the data.
            WriteBytes(tmp.Path("m.jpg"), InsertAfterSoi(SmallJpeg(), app1, true));
            ExifFileInfo fromFile, fromMemory;
            ColumaxInfo cFile, cMemory;
            int foundFile = 0, foundMemory = 0;
            ASSERT_EQ(ExifReadFileInfo(tmp.Path("m.jpg").c_str(), &fromFile, &foundFile, &cFile), 0);
            // Exactly the TIFF structure's bytes, so any read past its end is caught.
            const Bytes tiff(app1.begin() + layout.tiffStart, app1.end());
            ASSERT_EQ(ExifReadMemoryInfo(tiff.data(), tiff.size(), &fromMemory, &foundMemory,
                                         &cMemory),
                      0);
            ExpectSameResults(fromMemory, fromFile);
            EXPECT_EQ(foundMemory, variant == 0 ? 1 : 0);
            EXPECT_EQ(foundMemory, foundFile);
            EXPECT_EQ(cMemory.gamma, cFile.gamma);
            EXPECT_EQ(cMemory.gammaNegative, cFile.gammaNegative);
            EXPECT_EQ(cMemory.sceneStrength, cFile.sceneStrength);
            EXPECT_EQ(cMemory.sceneCode, cFile.sceneCode);
            EXPECT_EQ(cMemory.matrixState, cFile.matrixState);
            EXPECT_EQ(std::memcmp(cMemory.matrix, cFile.matrix, sizeof cFile.matrix), 0);
            // Agreement alone would also hold if both readers were wrong in the same way, so a few
            // results are checked against known values too.
            if (variant == 0) {
                EXPECT_STREQ(fromMemory.shutterText, "1/60s");
                EXPECT_EQ(cMemory.gamma, 18);
                EXPECT_EQ(cMemory.matrix[0][0], 6098);
            } else {
                EXPECT_STREQ(fromMemory.shutterText, "1/64s");
            }
        }
    }
}

TEST(PhotoMetadata, MemoryReaderStaysInsideShortAndBrokenBuffers)
{
    ExifRecord rec;
    rec.model = "Cut";
    rec.iso = 100;
    const Bytes block = ColumaxBlock(true, "0200", {{256, {9, 0, 0, 0}}});
    const Bytes note = MakerNote(true, block);
    rec.makerNote = note.data();
    rec.makerNoteLength = note.size();
    std::vector<uint8_t> app1;
    ExifLayout layout;
    ASSERT_EQ(BuildExifApp1(rec, &app1, &layout), 0);
    const Bytes tiff(app1.begin() + layout.tiffStart, app1.end());
    // Every cut of the structure: a result, never a read past the bytes handed in.
    for (size_t n = 0; n <= tiff.size(); ++n) {
        Bytes cut(tiff.begin(), tiff.begin() + ptrdiff_t(n));
        ExifFileInfo info;
        ColumaxInfo columax;
        int found = 0;
        const int r = ExifReadMemoryInfo(cut.data(), cut.size(), &info, &found, &columax);
        ASSERT_TRUE(r == 0 || r == 1 || r == 100) << n;
        if (n < 8) {
            EXPECT_EQ(r, 1);
        }
    }
    // Ten bytes are long enough for a header, so this refusal is due to the byte-order mark and
    // not to the length. The call also shows that the block outputs may be null.
    const Bytes notTiff = {'J', 'P', 0, 0, 0, 0, 0, 0, 0, 0};
    ExifFileInfo info;
    EXPECT_EQ(ExifReadMemoryInfo(notTiff.data(), notTiff.size(), &info, nullptr, nullptr), 1);
    // A note that claims more bytes than the buffer holds has no block.
    ColumaxInfo columax;
    // One byte too many is refused with 2, and the exact length in the next call succeeds, which
    // fixes the limit on both sides.
    EXPECT_EQ(ParseColumaxNote(note.data(), note.size(), true, 0, uint32_t(note.size() + 1),
                               &columax),
              2);
    EXPECT_EQ(ParseColumaxNote(note.data(), note.size(), true, 0, uint32_t(note.size()), &columax),
              0);
    EXPECT_EQ(columax.sceneStrength, 9);
}

namespace
{

// Arrays are compared as raw bytes, so an element that one reader leaves unset counts as a
// difference.
void ExpectSameColumax(const ColumaxInfo& a, const ColumaxInfo& b)
{
    EXPECT_EQ(a.version, b.version);
    EXPECT_EQ(a.gamma, b.gamma);
    EXPECT_EQ(a.gammaNegative, b.gammaNegative);
    EXPECT_EQ(std::memcmp(a.matrix, b.matrix, sizeof a.matrix), 0);
    EXPECT_EQ(a.extendedRange, b.extendedRange);
    EXPECT_EQ(a.matrixState, b.matrixState);
    EXPECT_EQ(std::memcmp(a.offsets, b.offsets, sizeof a.offsets), 0);
    EXPECT_EQ(a.customValue1, b.customValue1);
    EXPECT_EQ(a.sceneStrength, b.sceneStrength);
    EXPECT_EQ(a.sceneCode, b.sceneCode);
    EXPECT_EQ(std::memcmp(a.customValues, b.customValues, sizeof a.customValues), 0);
}

// The doubles are compared exactly, without a tolerance: both sides come from the same bytes and
// must go through the same arithmetic.
void ExpectSameMetadata(const PhotoMetadata& a, const PhotoMetadata& b)
{
    EXPECT_EQ(a.status, b.status);
    EXPECT_STREQ(a.shutterText, b.shutterText);
    EXPECT_STREQ(a.fNumberText, b.fNumberText);
    EXPECT_STREQ(a.isoText, b.isoText);
    EXPECT_EQ(a.flash, b.flash);
    EXPECT_STREQ(a.modelText, b.modelText);
    EXPECT_EQ(a.orientation, b.orientation);
    EXPECT_STREQ(a.dateTime, b.dateTime);
    EXPECT_STREQ(a.dateTimeOriginal, b.dateTimeOriginal);
    EXPECT_STREQ(a.dateTimeDigitized, b.dateTimeDigitized);
    EXPECT_STREQ(a.diagId, b.diagId);
    EXPECT_EQ(a.exposureBias, b.exposureBias);
    EXPECT_EQ(a.lightSource, b.lightSource);
    EXPECT_EQ(a.hasPrintMatching, b.hasPrintMatching);
    EXPECT_EQ(a.gamma, b.gamma);
    EXPECT_EQ(a.gammaNegative, b.gammaNegative);
    EXPECT_EQ(a.extendedRange, b.extendedRange);
    EXPECT_EQ(std::memcmp(a.colourMatrix, b.colourMatrix, sizeof a.colourMatrix), 0);
    EXPECT_EQ(std::memcmp(a.printOffsets, b.printOffsets, sizeof a.printOffsets), 0);
    EXPECT_EQ(a.sceneCode, b.sceneCode);
    EXPECT_EQ(a.sceneStrength, b.sceneStrength);
    EXPECT_EQ(std::memcmp(a.customValues, b.customValues, sizeof a.customValues), 0);
}

// The EXIF reader of a file and the one of the same bytes in memory: every result alike.
void ExpectContentReadLikeFileRead(const std::string& path, const Bytes& bytes)
{
    WriteBytes(path, bytes);
    ExifFileInfo fromFile, fromContent;
    ColumaxInfo cFile, cContent;
    // Both flags start at -1, so a reader that leaves its flag unwritten where the other sets it
    // is noticed.
    int foundFile = -1, foundContent = -1;
    const int rFile = ExifReadFileInfo(path.c_str(), &fromFile, &foundFile, &cFile);
    const int rContent = ExifReadContentInfo(bytes, &fromContent, &foundContent, &cContent);
    // Results are compared after a failed read too, so both readers must leave the same partial or
    // default values behind, not just return the same code.
    EXPECT_EQ(rContent, rFile);
    ExpectSameResults(fromContent, fromFile);
    EXPECT_EQ(foundContent, foundFile);
    ExpectSameColumax(cContent, cFile);
}

} // namespace

// The loader reads each photo once and takes its metadata from the bytes it holds: over the
// metadata files of these tests, whole and cut at every byte, the results equal the file's.
TEST(PhotoMetadata, ContentReaderGivesTheFileReadersResults)
{
    TempFolder tmp;
    const Bytes thumb = EncodeJpeg(MakeGradient(8, 6), 8, 6, 80);
    const Bytes noteII = SampleColumaxNote(true);
    const Bytes noteMM = SampleColumaxNote(false);
    // The notes and the thumbnail are locals of the test because these records point into them
    // until the case table is built.
    const ExifRecord full = SampleExifRecord(true, true, noteII, thumb);
    const ExifRecord apex = SampleExifRecord(false, false, noteMM, thumb);

    const TiffDirectory exifDir{{{33434, 5, 1, {1, 125}, "", -1}, {34855, 3, 1, {200}, "", -1}}};
    const TiffDirectory tiffIfd0{{{256, 3, 1, {64}, "", -1},
                                  {257, 3, 1, {48}, "", -1},
                                  {272, 2, 8, {}, "TiffCam", -1},
                                  {274, 3, 1, {5}, "", -1},
                                  {34665, 4, 1, {0}, "", 1}}};
    const Bytes tiffLittle = BuildTiff(true, {tiffIfd0, exifDir}, {0});
    Bytes tiffMarkSwapped = BuildTiff(false, {tiffIfd0, exifDir}, {0});
    // The numbers stay big endian while the mark now says little, so every multi-byte field is
    // read swapped, beginning with the 42.
    tiffMarkSwapped[0] = tiffMarkSwapped[1] = 'I';
    Bytes tiffNot42 = tiffLittle;
    tiffNot42[2] = 43;
    // The EXIF pointer leads to directory 0, the one that contains it. A reader that followed it
    // without a limit would not return.
    const TiffDirectory loop{{{272, 2, 4, {}, "Cam", -1}, {34665, 4, 1, {0}, "", 0}}};
    const TiffDirectory unknownType{{{272, 2, 4, {}, "Cam", -1}, {305, 13, 1, {0}, "", -1}}};
    const TiffDirectory huge{{{272, 2, 0xFFFFFFF0, {}, "", -1}, {34665, 4, 1, {0x7FFFFFF0}, "", -1}}};
    const Bytes app12 = {'T', 'y', 'p', 'e', '=', '1', '1', '\n'};

    // Cutting at every byte writes and reads a file for each length, so it is limited to the three
    // cases flagged here. The others are compared whole.
    struct Case {
        const char* name;
        Bytes bytes;
        bool everyCut;
    } cases[] = {
        {"exif II, print matching, thumbnail", JpegWithExif(full), true},
        {"exif MM, APEX values only", JpegWithExif(apex), true},
        {"jfif without exif", SmallJpeg(), false},
        {"app12 text", InsertAfterSoi(SmallJpeg(), Segment(0xEC, app12), false), false},
        {"exif pointer back to IFD0", JpegWithTiff(BuildTiff(true, {loop}, {0})), false},
        {"entry of an unknown type", JpegWithTiff(BuildTiff(false, {unknownType}, {0})), false},
        {"counts and offsets far outside", JpegWithTiff(BuildTiff(false, {huge}, {0})), false},
        {"tiff II", tiffLittle, true},
        {"tiff mark naming the other order", tiffMarkSwapped, false},
        {"tiff without 42", tiffNot42, false},
        {"bmp", MakeBmp24(MakeGradient(4, 3), 4, 3), false},
        {"empty", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = tmp.Path("content.img");
        ExpectContentReadLikeFileRead(path, c.bytes);
        // The same through the image classes: by path, and read once with its bytes held.
        WriteBytes(path, c.bytes);
        std::unique_ptr<UtilImageFile> byPath(OpenImageFile(path.c_str(), IMAGE_MODE_READ));
        int type = IMAGE_TYPE_NONE;
        std::unique_ptr<UtilImageFile> once(OpenImageFileOnce(path.c_str(), &type));
        // Both ways of opening must agree on whether the content is an image at all. Where they
        // refuse it, such as for the empty file, there is no metadata to compare.
        ASSERT_EQ(byPath != nullptr, once != nullptr);
        if (byPath) {
            ASSERT_NE(once->HeldBytes(), nullptr);
            PhotoMetadata a, b;
            EXPECT_EQ(once->GetPhotoMetadata(&a, nullptr, nullptr),
                      byPath->GetPhotoMetadata(&b, nullptr, nullptr));
            ExpectSameMetadata(a, b);
        }
        if (!c.everyCut) {
            continue;
        }
        // The loop stops once anything in this test has failed, so one fault doesn't repeat for
        // every later cut. The full length is left out because it was compared above.
        for (size_t n = 0; n < c.bytes.size() && !testing::Test::HasFailure(); ++n) {
            SCOPED_TRACE(n);
            ExpectContentReadLikeFileRead(path, Bytes(c.bytes.begin(), c.bytes.begin() + ptrdiff_t(n)));
        }
    }
}

TEST(PhotoMetadata, App12CameraTypeNamesTheModel)
{
    TempFolder tmp;
    const Bytes jfif = {'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0};
    const Bytes other = {'A', 'V', 'I', '1', 0, 0};
    // The segments are put right after the SOI of an image without its own APP0, so the first APP0
    // is the chosen one. Each call overwrites the same file, so the returned path is good for one
    // reading before the next call.
    auto file = [&](const std::string& text, bool secondApp0, bool jfifFirst) {
        Bytes b = SmallJpeg(false);
        Bytes segs = Segment(0xE0, jfifFirst ? jfif : other);
        if (secondApp0) {
            Bytes s2 = Segment(0xE0, other);
            segs.insert(segs.end(), s2.begin(), s2.end());
        }
        Bytes app12 = Segment(0xEC, Bytes(text.begin(), text.end()));
        segs.insert(segs.end(), app12.begin(), app12.end());
        b.insert(b.begin() + 2, segs.begin(), segs.end());
        WriteBytes(tmp.Path("a.jpg"), b);
        return tmp.Path("a.jpg");
    };
    // Flash is 0 when the text has no Flash line, so Flash=0 gives 1 and Flash=1 gives 2, unlike
    // in PhotoMetadata. Type=12 stands after the bracketed line and names nothing.
    struct Case {
        const char* text;
        bool secondApp0;
        int result;
        const char* model;
        const char* shutter;
        int flash;
    } cases[] = {
        {"Type=11\nShutter=16667\nFlash=1\n", false, 0, "VARNO DC-110", "1/59s", 2},
        {"Type=31\r\nFlash=0\n", true, 0, "VARNO DC-310 Pro", "", 1},
        {"Type=99\n", false, 0, "", "", 0}, // a code outside the table names nothing
        {"Shutter=16667\n[end]\nType=12\n", false, 0, "", "1/59s", 0},
        {"", false, 0, "", "", 0}, // a segment of no text at all
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A fresh record for each case, so that a model or shutter text from the case before can't
        // pass for a result.
        ExifFileInfo info;
        EXPECT_EQ(ExifReadApp12Info(file(c.text, c.secondApp0, true).c_str(), &info), c.result);
        EXPECT_STREQ(info.modelText, c.model);
        EXPECT_STREQ(info.shutterText, c.shutter);
        EXPECT_EQ(info.flash, c.flash);
    }
    ExifFileInfo info;
    // The same text is refused when the first APP0 isn't JFIF. A file that doesn't exist gives the
    // same code, 100, so callers can't tell the two apart by it.
    EXPECT_EQ(ExifReadApp12Info(file("Type=11\n", false, false).c_str(), &info), 100);
    EXPECT_EQ(ExifReadApp12Info(tmp.Path("missing.jpg").c_str(), &info), 100);
    EXPECT_STREQ(LookupCameraType(22), "VARNO DC-220 Zoom");
    // An unknown code gives a null pointer, not an empty string, so a caller must test the result
    // before using it as text.
    EXPECT_EQ(LookupCameraType(0), nullptr);
}
