// Shipped layouts filled with real JPEG photos and printed through the print job's worker to the
// file printer: one PDF per page, the finished message, no print temporaries left, photos inside
// their frames and white margins on the rendered pages, roll pages cut into strips.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "common/PictureMemory.h"
#include "common/Result.h"
#include "imaging/UtilImageFileJpeg.h"
#include "layout/PrintTemporaries.h"
#include "layout/UtilLayoutList.h"
#include "layout/UtilObjectFrame.h"
#include "layout/UtilObjectImage.h"
#include "layout/UtilObjectPage.h"
#include "platform/UserFolders.h"
#include "platform/WindowMessages.h"
#include "printing/DriverSettings.h"
#include "printing/KvtPrintDocument.h"
#include "printing/PrintLayout.h"
#include "printing/PrintSettings.h"
#include "support/TempDir.h"

#include "PrintTestSupport.h"

namespace
{

bool IsWhite(QRgb p)
{
    return qRed(p) >= 240 && qGreen(p) >= 240 && qBlue(p) >= 240;
}

// Share of white pixels in a rectangle of the image (clamped to it).
double WhiteShare(const QImage& image, RECT r)
{
    r.left = std::max(r.left, 0);
    r.top = std::max(r.top, 0);
    r.right = std::min(r.right, image.width());
    r.bottom = std::min(r.bottom, image.height());
    int white = 0, all = 0;
    for (int32_t y = r.top; y < r.bottom; ++y)
        for (int32_t x = r.left; x < r.right; ++x) {
            ++all;
            white += IsWhite(image.pixel(x, y)) ? 1 : 0;
        }
    return all > 0 ? double(white) / all : -1.0;
}

RECT Inner(const RECT& r)
{
    const int32_t dx = (r.right - r.left) / 4, dy = (r.bottom - r.top) / 4;
    return RECT{r.left + dx, r.top + dy, r.right - dx, r.bottom - dy};
}

class KvtPrintEndToEnd : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        EnsurePrintTestApp();
        folders_.emplace(dir_.Path(), true);
        ASSERT_TRUE(EnsureUserFolders());
        const uint8_t colours[3][3] = {{200, 30, 30}, {30, 170, 60}, {40, 50, 200}};
        for (int i = 0; i < 3; ++i) {
            const std::string path = dir_.File("photo" + std::to_string(i + 1) + ".jpg");
            ASSERT_TRUE(WriteFlatJpeg(path, 160, 120, colours[i]));
            PhotoRecord r{};
            std::snprintf(r.path, sizeof(r.path), "%s", path.c_str());
            std::snprintf(r.fileName, sizeof(r.fileName), "photo%d.jpg", i + 1);
            r.ordinal = r.photoNumber = i + 1;
            photos_.push_back(r);
        }
        ASSERT_TRUE(LoadPrinterSettings(&settings_, 90, [this](PrinterDevMode& dm) {
            dm.paperSize = paperCode_;
            if (paperCode_ == PRINTER_PAPER_USER) {
                dm.paperWidth = 890; // roll paper 89 mm wide
                dm.paperLength = 1270;
            }
        }));
        job_.Wire(&settings_, GetTempsFolder());
        ctx_.failureReason = [this](const std::string& r) {
            std::lock_guard<std::mutex> lock(reasonMutex_);
            reason_ = r;
        };
    }
    void TearDown() override { FreePrintSettings(&settings_); }

    // Photos larger than their frames, so the page makes reduced copies in the temporaries.
    void UseLargePhotos()
    {
        const uint8_t grey[3] = {128, 128, 128};
        for (const PhotoRecord& p : photos_)
            ASSERT_TRUE(WriteFlatJpeg(p.path, 1600, 1200, grey));
    }
    // Why the last print failed, as the worker told its context.
    std::string FailureReason()
    {
        std::lock_guard<std::mutex> lock(reasonMutex_);
        return reason_;
    }

    std::string OutFolder() const { return dir_.Path() + "out"; }

    DocPtr Open(const char* layout)
    {
        return OpenPath(std::string(KESTROVA_SOURCE_DIR) + "/data/Config/KVT/" + layout);
    }

    DocPtr OpenPath(const std::string& path)
    {
        const char* layout = path.c_str();
        UtilLayoutList list(nullptr, nullptr, "");
        UtilDocument* doc = nullptr;
        const int rc = list.CreateDocumentFromFile(&doc, path.c_str(), 0, 0, photos_.data(),
                                                   static_cast<int>(photos_.size()), nullptr);
        EXPECT_EQ(rc, 0) << layout;
        return DocPtr(doc);
    }

    // Prints pages first..last of the document on the job's worker; the job's files.
    std::vector<std::string> Print(UtilDocument* doc, int first, int last)
    {
        PrintRequest request;
        request.firstPage = first;
        request.lastPage = last;
        request.paperKindCode = paperKind_;
        PrintLayout job(doc, request, &ctx_);
        EXPECT_EQ(job.StartDirect(), 0);
        EXPECT_TRUE(window_.WaitIdle(job));
        return job.OutputFiles();
    }

    std::vector<JobMessage> Only(uint32_t id) { return window_.Only(id); }

    // The first page of a PDF rendered at 30 dots per inch.
    QImage Render(const std::string& pdf, const std::string& name)
    {
        const std::string prefix = dir_.File(name);
        QImage image = RenderPdfPage(pdf, prefix, 30);
        EXPECT_FALSE(image.isNull()) << prefix;
        return image;
    }

    int PdfPages(const std::string& pdf) { return PdfPageCount(pdf); }

    // The device rows the page's paper length takes at the printer's vertical resolution.
    int64_t PrintedRows(UtilDocument& doc, UtilObjectPage& page)
    {
        RECT extent;
        page.GetPaperExtent(&extent, 0);
        const int32_t resolutionY = ToLayoutPrintSettings(settings_).resolution.resolutionY;
        return int64_t(resolutionY) * extent.bottom / doc.PaperInfo().unitsPerInch;
    }

    void ExpectFinished()
    {
        EXPECT_EQ(result_.load(), 0);
        const auto next = Only(WM_PANEL_NEXT);
        ASSERT_EQ(next.size(), 1u);
        EXPECT_EQ(next[0].w, 6u);
        EXPECT_EQ(window_.Messages().back().id, WM_PANEL_NEXT);
        EXPECT_EQ(CountFiles(GetTempsFolder(), ".rgb"), 0) << "print temporaries left behind";
    }

    TempDir dir_;
    std::optional<FilePrinterFolders> folders_;
    std::vector<PhotoRecord> photos_;
    int16_t paperCode_ = PRINTER_PAPER_A4;
    int32_t paperKind_ = 0; // the media the print request asks for
    PrintSettings settings_;
    JobContext job_;
    PrintContext& ctx_ = job_.ctx;
    std::atomic<int>&result_ = job_.result, &abort_ = job_.abort;
    JobWindow& window_ = job_.window;
    std::mutex reasonMutex_;
    std::string reason_;
};

struct SheetCase {
    const char* layout;
    int pages; // three photos on this layout
    int16_t paperCode;
};

void PrintTo(const SheetCase& c, std::ostream* os)
{
    *os << c.layout;
}

class KvtPrintSheet : public KvtPrintEndToEnd, public ::testing::WithParamInterface<SheetCase>
{
  protected:
    void SetUp() override
    {
        paperCode_ = GetParam().paperCode;
        KvtPrintEndToEnd::SetUp();
    }
};

TEST_P(KvtPrintSheet, EveryPagePrintsItsPhotosInTheFramesAndLeavesTheMarginsWhite)
{
    const SheetCase c = GetParam();
    DocPtr doc = Open(c.layout);
    ASSERT_TRUE(doc);
    ASSERT_EQ(doc->GetPageCount(), c.pages);
    const std::vector<std::string> files = Print(doc.get(), 1, c.pages);
    ExpectFinished();
    ASSERT_EQ(files.size(), size_t(c.pages));
    EXPECT_EQ(CountFiles(OutFolder(), ".pdf"), c.pages) << "one PDF per page job";
    int photosSeen = 0;
    for (int n = 1; n <= c.pages; ++n) {
        SCOPED_TRACE("page " + std::to_string(n));
        const QImage image = Render(files[n - 1], "page" + std::to_string(n));
        ASSERT_FALSE(image.isNull());
        const RECT whole{0, 0, image.width(), image.height()};
        std::vector<FrameRectInfo> frames(64);
        // A horizontal layout is previewed turned a quarter; its frames print upright.
        const bool turned = doc->PaperInfo().horizontal != 0;
        const RECT preview = turned ? RECT{0, 0, image.height(), image.width()} : whole;
        ASSERT_EQ(doc->GetFrameRects(frames.data(), n, preview, preview), 0);
        if (turned)
            for (FrameRectInfo& f : frames) {
                const RECT r = f.rect;
                f.rect = RECT{image.width() - r.bottom, r.left, image.width() - r.top, r.right};
            }
        UtilObjectPage* page = doc->GetPage(n);
        for (int k = 1; k <= page->CountFrames(); ++k) {
            SCOPED_TRACE("frame " + std::to_string(k));
            const double white = WhiteShare(image, Inner(frames[k - 1].rect));
            if (page->GetFrame(k)->IsBlank()) {
                EXPECT_GT(white, 0.99) << "an empty frame prints nothing";
            } else {
                EXPECT_LT(white, 0.02) << "the photo is missing from its frame";
                ++photosSeen;
            }
        }
        // Side and bottom margins: the outer two pixel columns and rows.
        EXPECT_GT(WhiteShare(image, RECT{0, 0, 2, image.height()}), 0.99);
        EXPECT_GT(WhiteShare(image, RECT{image.width() - 2, 0, image.width(), image.height()}),
                  0.99);
        EXPECT_GT(WhiteShare(image, RECT{0, image.height() - 2, image.width(), image.height()}),
                  0.99);
    }
    EXPECT_EQ(photosSeen, 3);
}

INSTANTIATE_TEST_SUITE_P(ShippedLayouts, KvtPrintSheet,
                         ::testing::Values(SheetCase{"A4_4.KVF", 1, PRINTER_PAPER_A4},
                                           SheetCase{"A4_2.KVF", 2, PRINTER_PAPER_A4},
                                           SheetCase{"A4_2_Horizontal.KVF", 2, PRINTER_PAPER_A4},
                                           SheetCase{"A4_Title.KVF", 2, PRINTER_PAPER_A4},
                                           SheetCase{"A4_Index.KVF", 1, PRINTER_PAPER_A4},
                                           SheetCase{"Letter_4.KVF", 1, PRINTER_PAPER_LETTER},
                                           SheetCase{"HAGAKI_4.KVF", 1, PRINTER_PAPER_POSTCARD}),
                         [](const ::testing::TestParamInfo<SheetCase>& info) {
                             std::string name = info.param.layout;
                             name.resize(name.find('.'));
                             return name;
                         });

// Roll paper on the file printer through the printer-driver settings library, which carries
// the paper length the job sets per strip to the device: the 89 mm roll from the roll source.
class KvtPrintRoll : public KvtPrintEndToEnd
{
  protected:
    void SetUp() override
    {
        FreeDriverSettingsLibrary();
        paperCode_ = PRINTER_PAPER_USER;
        KvtPrintEndToEnd::SetUp();
        ASSERT_EQ(LoadDriverSettingsLibrary(settings_.printerInfo), 1)
            << "the library is built into " << KESTROVA_INSTALL_DIR "/drivers/";
        settings_.paperSource = PRINTER_SOURCE_ROLL;
        settings_.paperCode = PRINTER_PAPER_USER;
        settings_.paperWidth = 890;
        settings_.paperLength = 1270;
        settings_.printMode = -1;
        settings_.mediaCode = 274;
        paperKind_ = 274;
        ASSERT_EQ(WriteDriverSettings(&settings_, settings_.printerInfo, 0, 1), 0);
        PrinterInfo* info = settings_.printerInfo;
        ASSERT_EQ(FillPrintSettings(&settings_, info), 0);
        settings_.printerInfo = info;
    }
    void TearDown() override
    {
        KvtPrintEndToEnd::TearDown();
        FreeDriverSettingsLibrary();
    }

    ScopedEnv install_{"KESTROVA_INSTALL_DIR", KESTROVA_INSTALL_DIR};
    ScopedEnv profile_{"KESTROVA_DRIVER_PROFILE", KESTROVA_SOURCE_DIR "/data/drivers/vrset32.ini"};
};

TEST_F(KvtPrintRoll, RollPagePrintsInStripsOfAtMost14400Rows)
{
    DocPtr doc = Open("R89_Fixed.KVF");
    ASSERT_TRUE(doc);
    ASSERT_GE(doc->GetPageCount(), 1);
    UtilObjectPage* page = doc->GetPage(1);
    const std::vector<std::string> files = Print(doc.get(), 1, 1);
    ExpectFinished();
    ASSERT_EQ(files.size(), 1u);
    const int64_t rows = PrintedRows(*doc, *page);
    ASSERT_GT(rows, 0);
    EXPECT_EQ(page->StripCount(), int((rows + 14399) / 14400));
    EXPECT_EQ(PdfPages(files[0]), page->StripCount()) << "each strip is a device page";
    const QImage image = Render(files[0], "roll");
    ASSERT_FALSE(image.isNull());
    EXPECT_LT(WhiteShare(image, RECT{0, 0, image.width() / 3, image.height() / 3}), 0.5)
        << "the roll photo is on the page";
}

// A roll page longer than one strip: the shipped R89 layout stretched to 20000 units (over 55
// inches), one tall photo along it. At the printer's 360 dots per inch that is 20000 rows, so two
// strips, each its own device page of the one page job and as long as the strip, the photo
// running on over both.
TEST_F(KvtPrintRoll, LongRollPageSplitsIntoStripsEachItsOwnDevicePage)
{
    std::ifstream in(std::string(KESTROVA_SOURCE_DIR) + "/data/Config/KVT/R89_Fixed.KVF",
                     std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const auto& [from, to] :
         {std::pair<std::string, std::string>{"HdRollPaperLength=1891", "HdRollPaperLength=20000"},
          {"1333,1891,", "1333,20000,"}}) {
        const size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
    }
    const uint8_t orange[3] = {230, 120, 20};
    const std::string photo = dir_.File("tall.jpg");
    ASSERT_TRUE(WriteFlatJpeg(photo, 40, 600, orange));
    photos_.resize(1);
    std::snprintf(photos_[0].path, sizeof(photos_[0].path), "%s", photo.c_str());
    std::snprintf(photos_[0].fileName, sizeof(photos_[0].fileName), "tall.jpg");
    DocPtr doc = OpenPath(dir_.Write("long.KVF", text));
    ASSERT_TRUE(doc);
    ASSERT_EQ(doc->GetPageCount(), 1);
    UtilObjectPage* page = doc->GetPage(1);
    const std::vector<std::string> files = Print(doc.get(), 1, 1);
    ExpectFinished();
    ASSERT_EQ(files.size(), 1u);
    const int32_t resolutionY = ToLayoutPrintSettings(settings_).resolution.resolutionY;
    const int64_t rows = PrintedRows(*doc, *page);
    const int strips = int((rows + 14399) / 14400);
    ASSERT_GE(strips, 2);
    EXPECT_EQ(page->StripCount(), strips);
    ASSERT_EQ(PdfPages(files[0]), strips);
    for (int strip = 1; strip <= strips; ++strip) {
        SCOPED_TRACE("strip " + std::to_string(strip));
        const std::string prefix = dir_.File("strip");
        const std::string command = "pdftoppm -r 30 -png -f " + std::to_string(strip) + " -l " +
                                    std::to_string(strip) + " -singlefile '" + files[0] + "' '" +
                                    prefix + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
        const QImage image(QString::fromStdString(prefix + ".png"));
        ASSERT_FALSE(image.isNull());
        // The device page is as long as the strip.
        EXPECT_NEAR(image.height(), double(rows / strips) * 30 / resolutionY, 3);
        const int32_t mid = image.height() / 2;
        EXPECT_LT(WhiteShare(image, RECT{image.width() / 4, mid - 50, image.width() / 2, mid + 50}),
                  0.02)
            << "the photo runs on through the strip";
    }
}

// The job's continue callback reaches the pictures: a cancel once the page job is open stops
// the page inside its photos, and nothing of it is left behind.
// Also with a next page whose photo is being made while the first prints: the cancel ends its
// making too, and nothing of it stays.
TEST_F(KvtPrintEndToEnd, CancelAfterThePageJobOpensStopsInsideThePhotos)
{
    struct Case {
        const char* layout;
        int pages;
    } cases[] = {{"A4_4.KVF", 1}, {"A4_1_Margins.KVF", 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layout);
        window_.Clear();
        abort_.store(0);
        DocPtr doc = Open(c.layout);
        ASSERT_TRUE(doc);
        ASSERT_EQ(doc->GetPageCount(), c.pages);
        ctx_.send = [this](uint32_t m, uintptr_t w, intptr_t l) {
            window_.Record(m, w, l);
            if (m == WM_PANEL_PRINTSTART)
                abort_.store(1);
            return intptr_t{0};
        };
        const std::vector<std::string> files = Print(doc.get(), 1, c.pages);
        EXPECT_EQ(result_.load(), ERR_ABORTED);
        const auto next = Only(WM_PANEL_NEXT);
        ASSERT_EQ(next.size(), 1u);
        EXPECT_EQ(next[0].w, 7u);
        EXPECT_TRUE(files.empty());
        EXPECT_EQ(CountFiles(OutFolder(), ".pdf"), 0) << "the cancelled page leaves no file";
        EXPECT_EQ(CountFiles(GetTempsFolder(), ".rgb"), 0);
    }
}

namespace
{
// Holds every file this process writes to a few kilobytes (a write past it fails with EFBIG,
// not a full disk), as long as it lives.
class SmallFileLimit
{
  public:
    SmallFileLimit()
    {
        getrlimit(RLIMIT_FSIZE, &saved_);
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        const rlimit small{8192, saved_.rlim_max};
        setrlimit(RLIMIT_FSIZE, &small);
    }
    ~SmallFileLimit()
    {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_);
    }

  private:
    rlimit saved_{};
    void (*previous_)(int) = SIG_DFL;
};
} // namespace

// A page that cannot be written whole is never a finished print: no PDF (nor its partial file)
// is left, and the end names a full disk (message 61) when the disk is full, whether it holds
// the printed files or the print temporaries, and another failure (message 50) otherwise.
TEST_F(KvtPrintEndToEnd, FullDiskOrFailedWriteLeavesNoPdfAndSaysWhy)
{
    enum Where { PdfFolder, Temps, FileLimit };
    struct Case {
        const char* what;
        Where where;
        bool diskFull;
    } cases[] = {{"printed files' disk full", PdfFolder, true},
                 {"print temporaries' disk full", Temps, true},
                 {"write refused by a file-size limit", FileLimit, false}};
    ASSERT_NO_FATAL_FAILURE(UseLargePhotos());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        window_.Clear();
        result_.store(0);
        std::optional<FullDisk> disk;
        if (c.where != FileLimit) {
            disk.emplace(c.where == PdfFolder ? OutFolder() : GetTempsFolder());
            if (!disk->Mounted())
                GTEST_SKIP() << "cannot mount a small file system here";
        }
        // Only the temporary-file road writes into Temps; pictures that fit in memory never do.
        const size_t budget = SetPrintMemoryBudget(c.where == Temps ? 0 : kDefaultPrintMemoryBudget);
        DocPtr doc = Open("A4_4.KVF");
        ASSERT_TRUE(doc);
        std::vector<std::string> files;
        {
            std::optional<SmallFileLimit> limit;
            if (c.where == FileLimit)
                limit.emplace();
            files = Print(doc.get(), 1, 1);
        }
        // The window shows message 61 for a full disk and 50 for any other failure.
        if (c.diskFull)
            EXPECT_EQ(result_.load(), ERR_NODISKSPACE);
        else
            EXPECT_TRUE(result_.load() != 0 && result_.load() != ERR_NODISKSPACE) << result_.load();
        EXPECT_TRUE(files.empty());
        EXPECT_EQ(CountFiles(OutFolder(), ".pdf"), 0);
        EXPECT_EQ(CountFiles(OutFolder(), ".part"), 0);
        EXPECT_EQ(CountFiles(GetTempsFolder(), ".rgb"), 0);
        SetPrintMemoryBudget(budget);
    }
}

// Pages whose documents are completed side by side are still reported in page order, each
// file showing its own page's photo.
TEST_F(KvtPrintEndToEnd, PagesCompletedSideBySideAreReportedInPageOrder)
{
    DocPtr doc = Open("A4_1_Margins.KVF");
    ASSERT_TRUE(doc);
    ASSERT_EQ(doc->GetPageCount(), 3);
    const std::vector<std::string> files = Print(doc.get(), 1, 3);
    EXPECT_EQ(result_.load(), 0);
    ASSERT_EQ(files.size(), 3u);
    const QRgb colours[3] = {qRgb(200, 30, 30), qRgb(30, 170, 60), qRgb(40, 50, 200)};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(files[size_t(i)]);
        const QImage page = Render(files[size_t(i)], "order" + std::to_string(i));
        ASSERT_FALSE(page.isNull());
        const QRgb centre = page.pixel(page.width() / 2, page.height() / 2);
        EXPECT_NEAR(qRed(centre), qRed(colours[i]), 24);
        EXPECT_NEAR(qGreen(centre), qGreen(colours[i]), 24);
        EXPECT_NEAR(qBlue(centre), qBlue(colours[i]), 24);
    }
}

// Each page's document is completed beside the drawing of the pages after it. When the printed
// files' disk fills up during a print, the print ends as a full disk, and what it reports as
// printed is exactly what the folder holds: whole one-page documents of the first pages, none
// of a page after the one that failed, and no partial file.
TEST_F(KvtPrintEndToEnd, DiskFillingDuringThePrintKeepsOnlyThePagesItReports)
{
    ASSERT_NO_FATAL_FAILURE(UseLargePhotos());
    DocPtr doc = Open("A4_1_Margins.KVF");
    ASSERT_TRUE(doc);
    ASSERT_EQ(doc->GetPageCount(), 3);
    // The size of one page's document, and a disk with room for about one and a half.
    const std::vector<std::string> one = Print(doc.get(), 1, 1);
    ASSERT_EQ(one.size(), 1u);
    const uintmax_t bytes = std::filesystem::file_size(one[0]);
    std::filesystem::remove(one[0]);
    const uintmax_t room = (bytes * 3 / 2 + 4095) / 4096 * 4096;
    const std::string options = "size=" + std::to_string(room) + ",mode=0700";
    if (::mount("tmpfs", OutFolder().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0)
        GTEST_SKIP() << "cannot mount a small file system here";
    struct Unmount {
        std::string folder;
        ~Unmount() { ::umount2(folder.c_str(), MNT_DETACH); }
    } unmount{OutFolder()};
    window_.Clear();
    result_.store(0);
    const std::vector<std::string> files = Print(doc.get(), 1, 3);
    EXPECT_EQ(result_.load(), ERR_NODISKSPACE);
    EXPECT_LE(files.size(), 1u);
    std::vector<std::string> held;
    for (const auto& e : std::filesystem::directory_iterator(OutFolder()))
        held.push_back(e.path().string());
    std::sort(held.begin(), held.end());
    std::vector<std::string> reported = files;
    std::sort(reported.begin(), reported.end());
    EXPECT_EQ(held, reported);
    for (const std::string& f : files)
        EXPECT_EQ(PdfPages(f), 1) << f;
}

// The printed file's names are predictable: a link planted at the name of the partial file is
// passed over, never written through, and the print still ends in a file of its own.
TEST_F(KvtPrintEndToEnd, LinkPlantedAtThePartialFileNameIsNotFollowed)
{
    DocPtr doc = Open("A4_4.KVF");
    ASSERT_TRUE(doc);
    // A first print shows the name pattern: <document>_<time>_<process>_<job number>.pdf.
    std::vector<std::string> first = Print(doc.get(), 1, 1);
    ASSERT_EQ(first.size(), 1u);
    const std::string name = std::filesystem::path(first[0]).stem().string();
    const size_t jobCut = name.rfind('_');
    ASSERT_NE(jobCut, std::string::npos);
    const size_t pidCut = name.rfind('_', jobCut - 1);
    ASSERT_NE(pidCut, std::string::npos);
    const size_t stampCut = name.rfind('_', pidCut - 1);
    ASSERT_NE(stampCut, std::string::npos);
    const std::string stem = name.substr(0, stampCut);
    const unsigned job = static_cast<unsigned>(std::stoul(name.substr(jobCut + 1)));
    const std::string victim = dir_.File("victim.txt");
    {
        std::ofstream(victim) << "keep me";
    }
    // Links for the next job numbers at this second and the next few.
    std::vector<std::string> links;
    const std::time_t now = std::time(nullptr);
    for (int second = 0; second <= 3; ++second) {
        const std::time_t t = now + second;
        std::tm tmv{};
        localtime_r(&t, &tmv);
        char stamp[32];
        std::strftime(stamp, sizeof(stamp), "%Y%m%d-%H%M%S", &tmv);
        for (unsigned n = job + 1; n <= job + 4; ++n) {
            const std::string link = OutFolder() + "/" + stem + "_" + stamp + "_" +
                                     std::to_string(::getpid()) + "_" + std::to_string(n) +
                                     ".pdf.part";
            ASSERT_EQ(::symlink(victim.c_str(), link.c_str()), 0) << link;
            links.push_back(link);
        }
    }
    window_.Clear();
    const std::vector<std::string> second = Print(doc.get(), 1, 1);
    EXPECT_EQ(result_.load(), 0);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(second[0])));
    std::ifstream in(victim);
    const std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(kept, "keep me");
    for (const std::string& link : links)
        EXPECT_TRUE(std::filesystem::is_symlink(std::filesystem::symlink_status(link))) << link;
}

namespace
{
std::string FileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Makes a folder read-only for the program while it lives: a read-only file system mounted on
// it, or else (where nothing can be mounted) its write permission taken away, which only holds
// for a user other than root. Reason() is what the system then answers a new file, empty when
// neither works here.
class ReadOnlyFolder
{
  public:
    explicit ReadOnlyFolder(const std::string& folder) : folder_(folder)
    {
        std::filesystem::create_directories(folder);
        if (::mount("tmpfs", folder.c_str(), "tmpfs", MS_RDONLY | MS_NOSUID | MS_NODEV,
                    "mode=0700") == 0) {
            mounted_ = true;
            reason_ = std::strerror(EROFS);
        } else if (::geteuid() != 0 && ::chmod(folder.c_str(), 0500) == 0) {
            reason_ = std::strerror(EACCES);
        }
    }
    ~ReadOnlyFolder()
    {
        if (mounted_)
            ::umount2(folder_.c_str(), MNT_DETACH);
        else
            ::chmod(folder_.c_str(), 0700);
    }
    const std::string& Reason() const { return reason_; }

  private:
    std::string folder_;
    bool mounted_ = false;
    std::string reason_;
};
} // namespace

// A print temporary swapped for a link to a file of the user's, or for another file, between
// its making and the pass that writes it: nothing is written through the name, the print ends
// as failed with the error message (not as done), and the reason names the temporary.
TEST_F(KvtPrintEndToEnd, ATemporarySwappedMidPrintFailsThePrintAndWritesNothingThroughIt)
{
    // Printed through the temporary files.
    ASSERT_NO_FATAL_FAILURE(UseLargePhotos());
    const size_t budget = SetPrintMemoryBudget(0);
    std::mutex m;
    const std::string victim = dir_.File("victim.txt");
    for (const bool link : {true, false}) {
        SCOPED_TRACE(link ? "a link in its place" : "another file in its place");
        window_.Clear();
        result_.store(0);
        {
            std::ofstream(victim, std::ios::trunc) << "the user's own file";
        }
        std::string swapped;
        PrintTemporaryLedger::SetNoteHook([&](const std::string& temp) {
            std::lock_guard<std::mutex> lock(m);
            if (!swapped.empty())
                return;
            swapped = temp;
            // Put in place by a rename over the name, so that the name is never free for a
            // temporary the page's other pictures make at the same time.
            const std::string aside = temp + ".swap";
            if (link)
                EXPECT_EQ(::symlink(victim.c_str(), aside.c_str()), 0);
            else
                EXPECT_EQ(::link(victim.c_str(), aside.c_str()), 0);
            EXPECT_EQ(::rename(aside.c_str(), temp.c_str()), 0);
        });
        DocPtr doc = Open("A4_4.KVF");
        ASSERT_TRUE(doc);
        const std::vector<std::string> files = Print(doc.get(), 1, 1);
        PrintTemporaryLedger::SetNoteHook(nullptr);
        std::lock_guard<std::mutex> lock(m);
        ASSERT_FALSE(swapped.empty()) << "the page made no temporary";
        EXPECT_NE(result_.load(), 0);
        EXPECT_EQ(PrintErrorMessage(result_.load()), 50) << result_.load();
        const auto next = Only(WM_PANEL_NEXT);
        ASSERT_EQ(next.size(), 1u);
        EXPECT_EQ(next[0].w, 6u) << "ended, with the result's message";
        EXPECT_TRUE(files.empty());
        EXPECT_EQ(CountFiles(OutFolder(), ".pdf"), 0);
        EXPECT_EQ(FileText(victim), "the user's own file");
        EXPECT_NE(FailureReason().find(swapped), std::string::npos) << FailureReason();
        EXPECT_EQ(CountFiles(GetTempsFolder(), ".rgb"), 0);
    }
    SetPrintMemoryBudget(budget);
}

// A folder the print cannot write into (the printed files' folder, or the print temporaries'
// Temps) fails the print with the error message, and the reason names that folder and what the
// system answered.
TEST_F(KvtPrintEndToEnd, AFolderThePrintCannotWriteIsNamedWithTheReason)
{
    ASSERT_NO_FATAL_FAILURE(UseLargePhotos());
    const std::string plain = dir_.File("plain-file");
    {
        std::ofstream(plain) << "x";
    }
    struct Case {
        const char* what;
        bool temps; // else the printed files' folder
    } cases[] = {{"PDF folder below a plain file", false}, {"Temps read-only", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        window_.Clear();
        result_.store(0);
        std::optional<ScopedEnv> pdf;
        std::optional<ReadOnlyFolder> readOnly;
        std::string folder, said;
        if (c.temps) {
            folder = GetTempsFolder();
            readOnly.emplace(folder);
            said = readOnly->Reason();
            if (said.empty()) {
                readOnly.reset();
                std::cout << "no read-only folder can be made here; case left out\n";
                continue;
            }
        } else {
            folder = plain + "/pdf";
            pdf.emplace("KESTROVA_PRINT_FOLDER", folder.c_str());
            said = std::strerror(ENOTDIR);
        }
        // Only the temporary-file road writes into Temps.
        const size_t budget = SetPrintMemoryBudget(c.temps ? 0 : kDefaultPrintMemoryBudget);
        DocPtr doc = Open("A4_4.KVF");
        ASSERT_TRUE(doc);
        const std::vector<std::string> files = Print(doc.get(), 1, 1);
        SetPrintMemoryBudget(budget);
        EXPECT_NE(result_.load(), 0);
        EXPECT_EQ(PrintErrorMessage(result_.load()), 50) << result_.load();
        EXPECT_TRUE(files.empty());
        const std::string reason = FailureReason();
        EXPECT_NE(reason.find(folder), std::string::npos) << reason;
        EXPECT_NE(reason.find(said), std::string::npos) << reason;
    }
}

// A chosen photo that is deleted or spoilt before the print, whether before its page was laid
// out or after, fails the print with the error message, and the reason names the photo and
// what is wrong with it.
TEST_F(KvtPrintEndToEnd, APhotoGoneOrSpoiltBeforeThePrintIsNamedWithTheReason)
{
    struct Case {
        const char* what;
        bool deleted;     // else its bytes are replaced by text
        bool afterLayout; // the page was laid out while the photo was still good
        const char* said;
    } cases[] = {
        {"deleted before the layout", true, false, "cannot be opened: No such file or directory"},
        {"deleted after the layout", true, true, "cannot be opened: No such file or directory"},
        {"spoilt before the layout", false, false, "is not readable as a photo"},
        {"spoilt after the layout", false, true, "is not readable as a photo"},
    };
    const std::string photo = photos_[1].path;
    const std::string good = dir_.File("good-copy.jpg");
    std::filesystem::copy_file(photo, good);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        window_.Clear();
        result_.store(0);
        {
            std::lock_guard<std::mutex> lock(reasonMutex_);
            reason_.clear();
        }
        std::filesystem::copy_file(good, photo, std::filesystem::copy_options::overwrite_existing);
        const auto spoil = [&] {
            if (c.deleted)
                std::filesystem::remove(photo);
            else
                std::ofstream(photo, std::ios::trunc) << "not a photo any more";
        };
        if (!c.afterLayout)
            spoil();
        DocPtr doc = Open("A4_4.KVF");
        ASSERT_TRUE(doc);
        if (c.afterLayout)
            spoil();
        const std::vector<std::string> files = Print(doc.get(), 1, 1);
        EXPECT_NE(result_.load(), 0);
        EXPECT_EQ(PrintErrorMessage(result_.load()), 50) << result_.load();
        EXPECT_TRUE(files.empty());
        EXPECT_EQ(CountFiles(OutFolder(), ".pdf"), 0);
        const std::string reason = FailureReason();
        EXPECT_NE(reason.find("the photo " + photo + " " + c.said), std::string::npos) << reason;
    }
}

// The adapter's translation of the printer record, checked on its own.
TEST(KvtPrintSettings, PrinterRecordBecomesTheLayoutsViewOfThePrinter)
{
    PrintSettings s;
    s.resolutionX = 720;
    s.resolutionY = 360;
    s.devModeWords[DEVWORD_YRESOLUTION] = 180;
    s.physicalOffsetX = 40;
    s.physicalOffsetY = 30;
    s.pageRect = RECT{0, 0, 6000, 8500};
    s.printableRight = 5900;
    s.printableBottom = 8400;
    const LayoutPrintSettings l = ToLayoutPrintSettings(s);
    EXPECT_EQ(l.resolution.resolutionX, 720);
    EXPECT_EQ(l.resolution.resolutionY, 360);
    EXPECT_EQ(l.resolution.resolutionOverride, 180);
    EXPECT_EQ(l.resolution.physicalOffsetX, 40);
    EXPECT_EQ(l.resolution.physicalOffsetY, 30);
    EXPECT_EQ(l.pageRect, (RECT{0, 0, 5860, 8370}));
    // A record without a printable area falls back to the page.
    s.printableRight = s.printableBottom = 0;
    EXPECT_EQ(ToLayoutPrintSettings(s).pageRect, (RECT{0, 0, 6000, 8500}));

    const PrintCorrectionRecord r = ToCorrectionRecord(PrintCorrection{3, 2, 1, 1});
    EXPECT_EQ(r.printerClass, 3);
    EXPECT_EQ(r.mode, 2);
    EXPECT_EQ(r.documentCorrection, 1);
    EXPECT_EQ(r.allowed, 1);

    KvtPrintDocument none(nullptr);
    EXPECT_EQ(none.GetPage(1), nullptr);
    EXPECT_EQ(none.HasOpenLengthFrame(), 0);
}

} // namespace

// A long print's pictures come from the memory of those before them: a picture is mapped afresh
// only while every block mapped so far is in use (no more than the pages printing, prepared
// ahead and completing aside hold at once: four pages of four pictures), or for the last pages,
// asked for when nothing is kept any more; the memory goes back to the system when the print
// ends.
TEST_F(KvtPrintEndToEnd, APrintsPicturesTakeOverTheMemoryOfThoseBefore)
{
    FreePrintSettings(&settings_);
    ASSERT_TRUE(LoadPrinterSettings(&settings_, 240));
    job_.Wire(&settings_, GetTempsFolder());
    // Eighty photos larger than the frames, turned into them: each page's pictures are made in
    // memory, each of them megabytes.
    const uint8_t grey[3] = {128, 128, 128};
    const std::string photo = dir_.File("large.jpg");
    ASSERT_TRUE(WriteFlatJpeg(photo, 1400, 1050, grey));
    photos_.assign(80, PhotoRecord{});
    for (size_t i = 0; i < photos_.size(); ++i) {
        std::snprintf(photos_[i].path, sizeof(photos_[i].path), "%s", photo.c_str());
        photos_[i].ordinal = photos_[i].photoNumber = int(i) + 1;
    }
    DocPtr doc = Open("A4_4.KVF");
    ASSERT_TRUE(doc);
    ASSERT_EQ(doc->GetPageCount(), 20);
    const picturememory::Counts before = picturememory::Statistics();
    const std::vector<std::string> files = Print(doc.get(), 1, 20);
    EXPECT_EQ(result_.load(), 0);
    EXPECT_EQ(files.size(), 20u);
    const picturememory::Counts after = picturememory::Statistics();
    const uint64_t mapped = after.mapped - before.mapped, reused = after.reused - before.reused;
    EXPECT_EQ(mapped + reused, 80u);
    EXPECT_LE(mapped, 16u + 8u);
    EXPECT_GE(reused, 48u);
    EXPECT_EQ(after.kept, 0u);
    EXPECT_EQ(after.inUse, before.inUse);
}
