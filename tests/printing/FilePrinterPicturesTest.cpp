// The file printer encodes its pictures aside and puts each one's JPEG into the PDF as it is: the
// stream in the file is the picture's encoding byte for byte, stored once however many copies
// show it, and every page looks as it did when the PDF engine encoded the pictures itself, in
// the same page sizes and page order and at about the same file size; the files open in
// poppler, mupdf and qpdf.
#include <gtest/gtest.h>

#include <QImage>

#include <sys/mman.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/PictureMemory.h"
#include "platform/DrawTarget.h"
#include "platform/FilePrinterPdf.h"
#include "platform/Printer.h"
#include "platform/UserFolders.h"
#include "printing/PrintLayout.h"
#include "printing/PrintSettings.h"
#include "support/TempDir.h"

#include "PrintTestSupport.h"

namespace
{

namespace fs = std::filesystem;
using printerinternal::EncodePictureJpeg;
using printerinternal::PictureRows;

const PrinterEntry kFilePrinter{kFilePrinterDriver, kFilePrinterName, kFilePrinterPort};

std::vector<uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// How many image objects the pages of a PDF show (an image shown on several pages counts once).
size_t ImageObjects(const std::string& pdf)
{
    const std::string command = "pdfimages -list '" + pdf + "'";
    FILE* p = popen(command.c_str(), "r");
    if (p == nullptr)
        return 0;
    std::set<std::string> objects;
    char line[512];
    while (std::fgets(line, sizeof line, p) != nullptr) {
        std::istringstream in(line);
        std::vector<std::string> words{std::istream_iterator<std::string>(in), {}};
        // page num type width height color comp bpc enc interp object generation ...
        if (words.size() > 11 && words[2] == "image")
            objects.insert(words[10] + " " + words[11]);
    }
    pclose(p);
    return objects.size();
}

// The image streams the pages of a PDF show, as the file holds them (pdfimages -j writes a DCT
// stream out unchanged), one for each time a page shows one.
std::vector<std::vector<uint8_t>> JpegStreams(const std::string& pdf, const std::string& prefix)
{
    const std::string command = "pdfimages -j '" + pdf + "' '" + prefix + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::vector<std::string> names;
    for (const fs::directory_entry& e : fs::directory_iterator(fs::path(prefix).parent_path()))
        if (e.path().filename().string().rfind(fs::path(prefix).filename().string() + "-", 0) == 0)
            names.push_back(e.path().string());
    std::sort(names.begin(), names.end());
    std::vector<std::vector<uint8_t>> streams;
    for (const std::string& name : names) {
        EXPECT_EQ(fs::path(name).extension(), ".jpg") << name << " is not a DCT stream";
        streams.push_back(ReadBytes(name));
    }
    return streams;
}

// Exit status 0 from `qpdf --check` and from mupdf drawing every page.
void ExpectOpensEverywhere(const std::string& pdf, const std::string& work)
{
    const std::string qpdf = "qpdf --check '" + pdf + "' > /dev/null";
    EXPECT_EQ(std::system(qpdf.c_str()), 0) << qpdf;
    const std::string mupdf =
        "mutool draw -q -r 20 -o '" + work + "-mu%d.png' '" + pdf + "' 2> '" + work + "-mu.log'";
    EXPECT_EQ(std::system(mupdf.c_str()), 0) << mupdf;
    // mupdf says what it could not read as errors; a note that it was built without colour
    // management is no fault of the file.
    const std::vector<uint8_t> bytes = ReadBytes(work + "-mu.log");
    const std::string log(bytes.begin(), bytes.end());
    EXPECT_EQ(log.find("error"), std::string::npos) << log;
}

// A top-down B, G, R picture whose rows and columns all differ.
std::vector<uint8_t> Gradient(int32_t w, int32_t h)
{
    std::vector<uint8_t> bytes(size_t(w) * h * 3);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            uint8_t* p = &bytes[(size_t(y) * w + x) * 3];
            p[0] = uint8_t(x * 255 / w);
            p[1] = uint8_t(y * 255 / h);
            p[2] = uint8_t((x * 3 + y * 5) & 255);
        }
    return bytes;
}

// Mean of the absolute channel differences between a decoded JPEG and the B, G, R picture.
double MeanDifference(const QImage& decoded, const std::vector<uint8_t>& bgr, int32_t w, int32_t h)
{
    if (decoded.width() != w || decoded.height() != h)
        return 255;
    double sum = 0;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const QRgb c = decoded.pixel(x, y);
            const uint8_t* p = &bgr[(size_t(y) * w + x) * 3];
            sum +=
                std::abs(qBlue(c) - p[0]) + std::abs(qGreen(c) - p[1]) + std::abs(qRed(c) - p[2]);
        }
    return sum / (3.0 * w * h);
}

class FilePrinterPictures : public ::testing::Test
{
  protected:
    void SetUp() override { EnsurePrintTestApp(); }
    void TearDown() override { SetFilePrinterEncodesPictures(true); }

    TempDir dir_;
    FilePrinterFolders folders_{dir_.Path(), false};
};

TEST_F(FilePrinterPictures, EmbeddedStreamIsThePicturesJpegUnchanged)
{
    struct Case {
        const char* what;
        int pages, copies;
        bool roll; // drawn as it comes, not recorded and completed aside
    } cases[] = {{"one page", 1, 1, false},
                 {"two copies", 1, 2, false},
                 {"two pages, each its own picture", 2, 1, false},
                 {"roll paper", 1, 1, true}};
    const int32_t w = 300, h = 237; // bands of ten rows, the last one short
    const std::vector<uint8_t> picture = Gradient(w, h);
    PictureRows rows;
    rows.base = picture.data();
    rows.stride = size_t(w) * 3;
    rows.width = w;
    rows.height = h;
    std::vector<uint8_t> expected;
    ASSERT_TRUE(EncodePictureJpeg(rows, &expected));
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PrinterDevMode dm;
        dm.printQuality = 72;
        dm.copies = static_cast<int16_t>(c.copies);
        if (c.roll) {
            dm.paperSize = PRINTER_PAPER_USER;
            dm.paperWidth = 1000;
            dm.paperLength = 1500;
            dm.defaultSource = PRINTER_SOURCE_ROLL;
        } else {
            dm.paperSize = PRINTER_PAPER_A6;
        }
        auto job = PrinterJob::Create(kFilePrinter, dm);
        ASSERT_TRUE(job);
        ASSERT_TRUE(job->StartDoc("VARNO Kestrova"));
        for (int p = 0; p < c.pages; ++p) {
            ASSERT_TRUE(job->StartPage());
            DrawTarget* dc = job->Target();
            PixelView view;
            view.pixels = picture.data();
            view.width = w;
            view.height = h;
            view.stride = size_t(w) * 3;
            view.bottomUp = false;
            // Shown at its own size in bands of ten rows, as the print road sends a picture.
            for (int32_t y = 0; y < h; y += 10) {
                const int32_t rowsInBand = std::min(10, h - y);
                dc->StretchPixels(RECT{20 + p, 30 + y, 20 + p + w, 30 + y + rowsInBand}, view,
                                  RECT{0, y, w, y + rowsInBand});
            }
            FontSpec font;
            font.height = 12;
            const char text[] = "caption";
            dc->DrawText(20, 10, font, text, sizeof(text) - 1, MakeColorRef(0, 0, 0));
            ASSERT_TRUE(job->EndPage());
        }
        ASSERT_TRUE(job->EndDoc());
        const std::string pdf = job->OutputFile();
        ASSERT_FALSE(pdf.empty());
        EXPECT_EQ(PdfPageCount(pdf), c.pages * c.copies);
        const std::vector<std::vector<uint8_t>> streams =
            JpegStreams(pdf, dir_.File("im" + std::to_string(n++)));
        // One image for each page drawn, shown again on each copy.
        EXPECT_EQ(ImageObjects(pdf), size_t(c.pages));
        ASSERT_EQ(streams.size(), size_t(c.pages * c.copies));
        for (const std::vector<uint8_t>& stream : streams) {
            EXPECT_TRUE(stream == expected)
                << "the stream is not the picture's encoding (" << stream.size() << " bytes, not "
                << expected.size() << ")";
            const QImage decoded = QImage::fromData(stream.data(), int(stream.size()), "JPEG");
            // Within the noise of one encoding of a picture with sharp steps (a wrong or turned
            // picture is off by tens of levels).
            EXPECT_LT(MeanDifference(decoded, picture, w, h), 4.0);
        }
        ExpectOpensEverywhere(pdf, dir_.File("check" + std::to_string(n)));
    }
}

// The pictures' rows in every form the joined runs take: three bytes a pixel padded to whole
// words, four bytes a pixel, and rows further apart than the picture is wide.
TEST_F(FilePrinterPictures, EncodingReadsEveryRowLayoutAsTheSamePicture)
{
    const int32_t w = 41, h = 23;
    const std::vector<uint8_t> picture = Gradient(w, h);
    std::vector<uint8_t> reference;
    PictureRows tight;
    tight.base = picture.data();
    tight.stride = size_t(w) * 3;
    tight.width = w;
    tight.height = h;
    ASSERT_TRUE(EncodePictureJpeg(tight, &reference));
    struct Layout {
        int bytesPerPixel;
        size_t stride;
    } layouts[] = {{3, (size_t(w) * 3 + 3) / 4 * 4}, {4, size_t(w) * 4}, {3, size_t(w) * 3 + 64}};
    for (const Layout& l : layouts) {
        SCOPED_TRACE(testing::Message() << l.bytesPerPixel << " bytes a pixel, " << l.stride);
        std::vector<uint8_t> bytes(l.stride * h, 0xEE);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                std::copy_n(&picture[(size_t(y) * w + x) * 3], 3,
                            &bytes[l.stride * y + size_t(x) * l.bytesPerPixel]);
        PictureRows rows = tight;
        rows.base = bytes.data();
        rows.stride = l.stride;
        rows.bytesPerPixel = l.bytesPerPixel;
        std::vector<uint8_t> jpeg;
        ASSERT_TRUE(EncodePictureJpeg(rows, &jpeg));
        EXPECT_TRUE(jpeg == reference);
    }
    // Rows that cannot be a picture are refused, not read.
    PictureRows bad = tight;
    bad.stride = size_t(w) * 3 - 1;
    std::vector<uint8_t> jpeg;
    EXPECT_FALSE(EncodePictureJpeg(bad, &jpeg));
    bad = tight;
    bad.bytesPerPixel = 2;
    EXPECT_FALSE(EncodePictureJpeg(bad, &jpeg));
    bad = tight;
    bad.height = 0;
    EXPECT_FALSE(EncodePictureJpeg(bad, &jpeg));
}

// A picture's rows are let go once it is encoded, so the encoder hands back those it has passed
// while it goes on when nobody else holds them (whole huge pages, as the picture memory maps a
// picture's block), and leaves rows that someone else holds as they are. The JPEG is the same
// either way.
TEST_F(FilePrinterPictures, EncodingLetsGoOfPassedRowsOnlyWhenItAloneHoldsThem)
{
    const int32_t w = 1600, h = 1200;
    const size_t stride = size_t(w) * 3, bytes = stride * size_t(h);
    const std::vector<uint8_t> picture = Gradient(w, h);
    const auto block = [&] {
        std::shared_ptr<uint8_t> b = picturememory::Take(bytes);
        if (b)
            std::memcpy(b.get(), picture.data(), bytes);
        return b;
    };
    const auto rowsOf = [&](std::shared_ptr<uint8_t> b) {
        PictureRows rows;
        rows.base = b.get();
        rows.owner = std::move(b);
        rows.stride = stride;
        rows.width = w;
        rows.height = h;
        return rows;
    };
    // The first four megabytes lie wholly above the last rows the encoder takes.
    constexpr size_t kPassed = size_t(4) << 20;
    const auto residentPages = [&](const uint8_t* base) {
        std::vector<unsigned char> pages(kPassed / 4096);
        if (mincore(const_cast<uint8_t*>(base), kPassed, pages.data()) != 0)
            return size_t(-1);
        return size_t(
            std::count_if(pages.begin(), pages.end(), [](unsigned char p) { return p & 1; }));
    };

    std::shared_ptr<uint8_t> shared = block();
    ASSERT_TRUE(shared);
    std::vector<uint8_t> kept;
    ASSERT_TRUE(EncodePictureJpeg(rowsOf(shared), &kept));
    EXPECT_EQ(std::memcmp(shared.get(), picture.data(), bytes), 0);
    EXPECT_EQ(residentPages(shared.get()), kPassed / 4096);

    std::shared_ptr<uint8_t> alone = block();
    ASSERT_TRUE(alone);
    const uint8_t* base = alone.get();
    const PictureRows rows = rowsOf(std::move(alone));
    std::vector<uint8_t> released;
    ASSERT_TRUE(EncodePictureJpeg(rows, &released));
    EXPECT_TRUE(released == kept);
    EXPECT_EQ(residentPages(base), 0u);
}

// A JPEG of smooth ramps, each photo in its own blue, so a picture out of place or another
// picture shows while a renderer's choice of which source column to show for a device pixel
// (which may differ with the last digit of a scale) moves a pixel by a level or two at most.
bool WriteRampJpeg(const std::string& path, int32_t w, int32_t h, int seed)
{
    return WriteJpeg(path, w, h, [&](int32_t y, uint8_t* row) {
        for (int32_t x = 0; x < w; ++x) {
            row[size_t(x) * 3] = static_cast<uint8_t>(x * 255 / w);
            row[size_t(x) * 3 + 1] = static_cast<uint8_t>(y * 255 / h);
            row[size_t(x) * 3 + 2] = static_cast<uint8_t>(seed * 40 + (x + y) * 40 / (w + h));
        }
    });
}

struct LayoutCase {
    const char* layout;
    int copies;
};

void PrintTo(const LayoutCase& c, std::ostream* os)
{
    *os << c.layout << ", " << c.copies << " copies";
}

// Whole prints of shipped layouts through the print job, once with the pictures encoded by the
// PDF engine (as before the pool) and once aside, compared file by file.
class FilePrinterPicturesPrint : public ::testing::TestWithParam<LayoutCase>
{
  protected:
    void SetUp() override
    {
        EnsurePrintTestApp();
        folders_.emplace(dir_.Path(), true);
        ASSERT_TRUE(EnsureUserFolders());
        const int sizes[6][2] = {{480, 360}, {600, 800}, {1000, 500},
                                 {800, 600}, {640, 480}, {500, 700}};
        for (int i = 0; i < 6; ++i) {
            const std::string path = dir_.File("photo" + std::to_string(i + 1) + ".jpg");
            ASSERT_TRUE(WriteRampJpeg(path, sizes[i][0], sizes[i][1], i));
            photos_.push_back(PhotoRecordFor(path, i + 1));
        }
        ASSERT_TRUE(LoadPrinterSettings(&settings_, 90));
        job_.Wire(&settings_, GetTempsFolder());
    }
    void TearDown() override
    {
        SetFilePrinterEncodesPictures(true);
        FreePrintSettings(&settings_);
    }

    // The PDFs of the whole document, in page order, moved into <root><name>/.
    std::vector<std::string> Print(bool aside, const std::string& name)
    {
        SetFilePrinterEncodesPictures(aside);
        DocPtr doc = OpenShippedLayout(GetParam().layout, photos_);
        if (!doc)
            return {};
        job_.window.Clear();
        PrintRequest request;
        request.firstPage = 1;
        request.lastPage = doc->GetPageCount();
        request.copies = GetParam().copies;
        PrintLayout job(doc.get(), request, &job_.ctx);
        EXPECT_EQ(job.StartDirect(), 0);
        EXPECT_TRUE(job_.window.WaitIdle(job));
        EXPECT_EQ(job_.result.load(), 0);
        std::vector<std::string> files;
        for (const fs::directory_entry& e : fs::directory_iterator(folders_->Out()))
            if (e.path().extension() == ".pdf")
                files.push_back(e.path().string());
        // The names end in the job's number, which counts up through the print.
        std::sort(files.begin(), files.end(), [](const std::string& a, const std::string& b) {
            const auto number = [](const std::string& s) {
                return std::stoi(s.substr(s.rfind('_') + 1));
            };
            return number(a) < number(b);
        });
        const std::string kept = dir_.Path() + name;
        fs::create_directories(kept);
        for (std::string& f : files) {
            const std::string to = kept + "/" + fs::path(f).filename().string();
            fs::rename(f, to);
            f = to;
        }
        return files;
    }

    TempDir dir_;
    std::optional<FilePrinterFolders> folders_;
    std::vector<PhotoRecord> photos_;
    PrintSettings settings_;
    JobContext job_;
};

TEST_P(FilePrinterPicturesPrint, PagesLookAsWhenTheEngineEncodedThePictures)
{
    const std::vector<std::string> before = Print(false, "engine");
    const std::vector<std::string> after = Print(true, "aside");
    ASSERT_FALSE(before.empty());
    ASSERT_EQ(before.size(), after.size());
    for (size_t f = 0; f < before.size(); ++f) {
        SCOPED_TRACE("file " + std::to_string(f + 1));
        const std::vector<PdfPageSize> pagesBefore = PdfPageSizes(before[f]);
        const std::vector<PdfPageSize> pagesAfter = PdfPageSizes(after[f]);
        ASSERT_FALSE(pagesBefore.empty());
        ASSERT_EQ(pagesBefore.size(), pagesAfter.size());
        // Each layout page a file, holding the page once per copy.
        EXPECT_EQ(pagesAfter.size(), size_t(GetParam().copies));
        const double sizeBefore = double(fs::file_size(before[f]));
        const double sizeAfter = double(fs::file_size(after[f]));
        EXPECT_LT(std::abs(sizeAfter - sizeBefore), sizeBefore * 0.1)
            << sizeBefore << " bytes before, " << sizeAfter << " now";
        ExpectOpensEverywhere(after[f], dir_.File("check" + std::to_string(f)));
        for (size_t p = 0; p < pagesBefore.size(); ++p) {
            SCOPED_TRACE("page " + std::to_string(p + 1));
            EXPECT_NEAR(pagesBefore[p].width, pagesAfter[p].width, 0.01);
            EXPECT_NEAR(pagesBefore[p].height, pagesAfter[p].height, 0.01);
            const std::string stem = dir_.File("r" + std::to_string(f) + "_" + std::to_string(p));
            const QImage a = RenderPdfPage(before[f], stem + "a", 40, int(p) + 1);
            const QImage b = RenderPdfPage(after[f], stem + "b", 40, int(p) + 1);
            ASSERT_FALSE(a.isNull());
            ASSERT_EQ(a.size(), b.size());
            // Within the noise of one JPEG encoding against another.
            int worst = 0, dark = 0;
            for (int y = 0; y < a.height(); ++y)
                for (int x = 0; x < a.width(); ++x) {
                    const QRgb p1 = a.pixel(x, y), p2 = b.pixel(x, y);
                    worst = std::max({worst, std::abs(qRed(p1) - qRed(p2)),
                                      std::abs(qGreen(p1) - qGreen(p2)),
                                      std::abs(qBlue(p1) - qBlue(p2))});
                    dark += qGray(p1) < 200;
                }
            EXPECT_LE(worst, 12);
            // The page shows photos at all, not two blank pages that agree.
            EXPECT_GT(dark, a.width() * a.height() / 50);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    ShippedLayouts, FilePrinterPicturesPrint,
    ::testing::Values(LayoutCase{"A4_4.KVF", 1}, LayoutCase{"A4_4.KVF", 2},
                      LayoutCase{"4x6_1_Borderless.KVF", 1}, LayoutCase{"A4_Index.KVF", 1},
                      LayoutCase{"A4_Title.KVF", 1}, LayoutCase{"5x7_2.KVF", 3}),
    [](const ::testing::TestParamInfo<LayoutCase>& info) {
        std::string name = std::string(info.param.layout);
        name = name.substr(0, name.find('.')) + "_copies" + std::to_string(info.param.copies);
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    });

} // namespace
