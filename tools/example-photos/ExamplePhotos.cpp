// The example photos.
#include "ExamplePhotos.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "imaging/ExifWriter.h"
#include "imaging/UtilImageFileJpeg.h"

namespace
{

// Digits 0 to 9 in a 5 x 7 grid, one row per byte, the high bit of the low five the left.
const uint8_t kDigits[10][7] = {
    {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}, {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E},
    {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}, {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E},
    {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}, {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E},
    {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}, {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08},
    {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}, {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C},
};

// Entry 0 belongs to photo 1, since photo numbers start at 1.
const ExampleColour kColours[kExamplePhotoCount] = {
    {220, 30, 30},  {30, 170, 40},  {30, 60, 220},  {230, 200, 20},
    {200, 40, 200}, {20, 190, 200}, {240, 130, 20}, {120, 70, 30},
};

// Fills the picture with the photo's colour, then draws the decimal digits over it. The number
// must not be negative, as a minus sign has no glyph in kDigits.
std::vector<uint8_t> Picture(int number, int width, int height)
{
    const ExampleColour c = ExamplePhotoColour(number);
    std::vector<uint8_t> rgb(size_t(width) * size_t(height) * 3);
    for (size_t i = 0; i < rgb.size(); i += 3) {
        rgb[i] = c.r;
        rgb[i + 1] = c.g;
        rgb[i + 2] = c.b;
    }
    // The number in white, its seven rows a fifth of the height.
    const int cell = height / 35 > 0 ? height / 35 : 1;
    const std::string text = std::to_string(number);
    for (size_t d = 0; d < text.size(); ++d) {
        const uint8_t* glyph = kDigits[text[d] - '0'];
        // Each digit moves on six cells, five for the glyph and one blank. At 1600 x 1200 a cell
        // is 34 pixels, so the first digit starts at x = 80 and a second would start at 284.
        const int left = width / 20 + int(d) * 6 * cell;
        const int top = height / 20;
        for (int row = 0; row < 7; ++row)
            for (int col = 0; col < 5; ++col) {
                // Column 0 tests bit 0x10, the leftmost; a row of 0x0E therefore lights columns 1
                // to 3.
                if (!(glyph[row] & (0x10 >> col)))
                    continue;
                // The bounds on y and x clip the glyph at the lower and right edges, which keeps
                // writes inside rgb when the picture is very small.
                for (int y = top + row * cell; y < top + (row + 1) * cell && y < height; ++y)
                    for (int x = left + col * cell; x < left + (col + 1) * cell && x < width;
                         ++x) {
                        uint8_t* p = &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3];
                        p[0] = p[1] = p[2] = 255;
                    }
            }
    }
    return rgb;
}

bool WriteJpeg(const std::string& path, const std::vector<uint8_t>& rgb, int width, int height)
{
    UtilImageFileJpeg file(path.c_str(), IMAGE_MODE_WRITE);
    ImageInfo info;
    info.type = 0;
    info.width = width;
    info.height = height;
    if (file.BeginWrite(&info) != 0)
        return false;
    // The outcome is kept rather than returned at once, so that EndWrite runs even after the lines
    // failed; both must succeed.
    const bool ok = file.WriteLines(rgb.data(), nullptr, 0, height) == 0;
    return file.EndWrite() == 0 && ok;
}

} // namespace

ExampleColour ExamplePhotoColour(int number)
{
    // Adding the count before the remainder keeps 0 in range: 1 gives entry 0, 8 gives 7, 9 wraps
    // to 0 and 0 gives 7.
    return kColours[(number - 1 + kExamplePhotoCount) % kExamplePhotoCount];
}

std::string ExamplePhotoName(int number)
{
    return "photo" + std::to_string(number) + ".jpg";
}

bool WriteExamplePhoto(const std::string& path, int number, int width, int height, bool exif)
{
    if (!WriteJpeg(path, Picture(number, width, height), width, height))
        return false;
    if (!exif)
        return true;
    const int thumbWidth = 160, thumbHeight = 120;
    // The thumbnail is drawn by the same code at its own size and goes through a file beside the
    // photo, because WriteJpeg writes only to a path; its bytes are then read back.
    const std::string thumbPath = path + ".thumb";
    if (!WriteJpeg(thumbPath, Picture(number, thumbWidth, thumbHeight), thumbWidth, thumbHeight))
        return false;
    std::vector<uint8_t> thumb;
    {
        std::ifstream in(thumbPath, std::ios::binary);
        thumb.assign(std::istreambuf_iterator<char>(in), {});
    }
    // The block above has closed the stream by now; Windows would not delete a file still open
    // there.
    std::remove(thumbPath.c_str());
    char date[32];
    std::snprintf(date, sizeof date, "2026:06:%02d 10:00:00", number);
    ExifRecord rec;
    rec.model = "KESTROVA EXAMPLE";
    rec.dateTime = date;
    rec.dateTimeOriginal = date;
    rec.dateTimeDigitized = date;
    rec.flash = 0;
    rec.width = uint32_t(width);
    rec.height = uint32_t(height);
    // The record points into thumb, so thumb must stay alive and unchanged until WriteExif
    // returns.
    rec.thumbnail = thumb.data();
    rec.thumbnailLength = thumb.size();
    // The EXIF is added to the finished JPEG, so the picture has to be written first; if this step
    // fails, the photo without it stays on disk.
    UtilImageFileJpeg file(path.c_str(), IMAGE_MODE_READ);
    return file.WriteExif(&rec) == 0;
}
