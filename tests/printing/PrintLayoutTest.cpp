// Flow tests of the print job on its worker thread against the file printer: pages, progress,
// end messages, cancel, the disk check and failing page starts.
#include <gtest/gtest.h>

#include <QGuiApplication>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <vector>

#include "common/Result.h"
#include "layout/PrintTemporaries.h"
#include "platform/DrawTarget.h"
#include "platform/WindowMessages.h"
#include "printing/DriverSettings.h"
#include "printing/PrintLayout.h"
#include "support/TempDir.h"

#include "PrintTestSupport.h"

namespace
{

// A page whose drawing can be steered by a test. PrintPage runs the hook, then asks the callback
// whether to go on, and only then draws, so a cancel raised in the hook stops that same page
// before its block is painted.
class FakePage : public PrintablePage
{
  public:
    explicit FakePage(int n) : number(n) {}
    // A sheet page returns 0 and leaves strip and count untouched. A roll page reports a strip 100
    // high, as wide as the printable right edge less the physical offset, and a count of 3.
    int GetPrintStrips(RECT* strip, int* count, const PrintSettings& s, int) override
    {
        if (!roll)
            return 0;
        *strip = RECT{0, 0, s.printableRight - s.physicalOffsetX, 100};
        *count = 3;
        return 1;
    }
    int PreparePrint(const PrintSettings&, int) override { return 0; }
    int PrintPage(DrawTarget* dc, int, int, const PrintSettings&, const PrintCorrection&,
                  PrintContinueCallback callback, intptr_t user) override
    {
        // The hook has to come before the callback. The cancel test sets the abort flag in it and
        // counts on the callback seeing the flag during this page, not the next one.
        if (onPrint)
            onPrint(number);
        if (callback(user) == 0)
            return ERR_ABORTED;
        // A photo's place: a red block whose position depends on the page number.
        dc->FillRect(RECT{10 * number, 10, 10 * number + 20, 30}, MakeColorRef(255, 0, 0));
        return 0;
    }
    // Moves the block sideways so that pages can be told apart: page 2 fills x 20 to 40 and y 10
    // to 30. The PDF test computes its probe points from the same formula.
    int number;
    bool roll = false;
    // Runs on the job's worker thread while the test thread goes on, so state shared with the test
    // needs an atomic or a lock, as the abort flag and the gate in the busy test have.
    std::function<void(int)> onPrint;
};

class FakeDocument : public PrintableDocument
{
  public:
    explicit FakeDocument(int pages)
    {
        for (int i = 1; i <= pages; ++i)
            pages_.push_back(std::make_unique<FakePage>(i));
    }
    // Page numbers start at 1, and a number outside the document gives nullptr. The document keeps
    // ownership, so it has to outlive the job; the tests declare it before the job for that
    // reason.
    PrintablePage* GetPage(int n) override
    {
        return n >= 1 && n <= static_cast<int>(pages_.size()) ? pages_[n - 1].get() : nullptr;
    }
    int HasOpenLengthFrame() override { return openLength; }
    // For the tests' own setup: unlike GetPage it does no range check, so n must lie between 1 and
    // the page count.
    FakePage& Page(int n) { return *pages_[n - 1]; }
    int openLength = 0;

  private:
    std::vector<std::unique_ptr<FakePage>> pages_;
};

class PrintLayoutTest : public ::testing::Test
{
  protected:
    // The job context keeps working on settings_ through the pointer given to Wire, which is why a
    // test can change the settings afterwards and read back what the job wrote. The full-disk test
    // expects the panel number 5 again in its message box.
    void SetUp() override
    {
        EnsurePrintTestApp();
        folders_.emplace(out_.Path(), false);
        ASSERT_TRUE(LoadPrinterSettings(&settings_, 72));
        job_.Wire(&settings_, temps_.Path());
        panel_ = 5;
    }
    // The setup handlers installed by tests capture local variables by reference. Clearing the
    // handler here keeps a later test from calling one whose variables are gone.
    void TearDown() override
    {
        FreePrintSettings(&settings_);
        SetPrintSetupHandler(nullptr);
    }
    int Pdfs() { return CountFiles(folders_->Out(), ".pdf"); }
    std::vector<JobMessage> Only(uint32_t id) { return window_.Only(id); }

    // Members are destroyed in reverse order, so the printer folders go before the temporary
    // directory they were built on.
    TempDir out_;
    TempDir temps_;
    std::optional<FilePrinterFolders> folders_;
    PrintSettings settings_;
    JobContext job_;
    PrintContext& ctx_ = job_.ctx;
    // These are references into job_, bound in declaration order, so job_ has to stay above them.
    // Storing to abort_ in a test therefore reaches the flag the running job looks at.
    std::atomic<int>&abort_ = job_.abort, &result_ = job_.result, &blocked_ = job_.blocked,
    &panel_ = job_.panel;
    PendingPageValues& pending_ = job_.pending;
    PrinterCapabilityWords& caps_ = job_.caps;
    JobWindow& window_ = job_.window;
};

TEST_F(PrintLayoutTest, ThreePagesGiveOnePdfEachProgressAndFinished)
{
    FakeDocument doc(3);
    PrintRequest request;
    request.firstPage = 1;
    request.lastPage = 3;
    request.copies = 1;
    PrintLayout job(&doc, request, &ctx_);
    // Input is blocked by constructing the job, before it is started; the end of the job unblocks
    // it.
    EXPECT_EQ(blocked_.load(), 1);
    ASSERT_EQ(job.StartDirect(), 0);
    // The results, files and messages belong to the worker until the job is idle, so the tests
    // wait here before they check them.
    ASSERT_TRUE(window_.WaitIdle(job));
    EXPECT_EQ(result_.load(), 0);
    EXPECT_EQ(Pdfs(), 3);
    EXPECT_EQ(job.OutputFiles().size(), 3u);
    const auto progress = Only(WM_PANEL_PROGRESS);
    ASSERT_EQ(progress.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        // w is the number reached, starting at 1, and l is the total, so the three messages read 1
        // of 3, 2 of 3 and 3 of 3.
        EXPECT_EQ(progress[i].w, static_cast<uintptr_t>(i + 1));
        EXPECT_EQ(progress[i].l, 3);
    }
    ASSERT_EQ(Only(WM_PANEL_PRINTSTART).size(), 1u);
    const auto next = Only(WM_PANEL_NEXT);
    ASSERT_EQ(next.size(), 1u);
    EXPECT_EQ(next[0].w, 6u);
    EXPECT_EQ(blocked_.load(), 0);
    // The end message has to be the last one posted; a progress message after it would reach a
    // panel that has already moved on.
    EXPECT_EQ(window_.Messages().back().id, WM_PANEL_NEXT);
}

TEST_F(PrintLayoutTest, CopiesCountInProgressAndReachThePrinterWithoutTheLibrary)
{
    FakeDocument doc(3);
    PrintRequest request;
    request.lastPage = 3;
    request.copies = 2;
    PrintLayout job(&doc, request, &ctx_);
    ASSERT_EQ(job.StartDirect(), 0);
    ASSERT_TRUE(window_.WaitIdle(job));
    const auto progress = Only(WM_PANEL_PROGRESS);
    ASSERT_EQ(progress.size(), 3u);
    // Progress counts copies, and each page reports its first one: with two copies page n gives (n
    // - 1) * 2 + 1, so 1, 3 and 5, out of 3 * 2 = 6.
    EXPECT_EQ(progress[0].w, 1u);
    EXPECT_EQ(progress[1].w, 3u);
    EXPECT_EQ(progress[2].w, 5u);
    EXPECT_EQ(progress[2].l, 6);
    EXPECT_EQ(settings_.copies, 2) << "the printer's own copies carry the request";
    // The file printer makes them: each page's document holds its page twice.
    const std::vector<std::string> files = job.OutputFiles();
    ASSERT_EQ(files.size(), 3u);
    for (const std::string& pdf : files)
        EXPECT_EQ(PdfPageCount(pdf), 2) << pdf;
}

TEST_F(PrintLayoutTest, CancelDuringPageTwoEndsWithSevenAndNoTemporaries)
{
    FakeDocument doc(3);
    // Another job's temporary and a file of another kind stay; the one this job's first page
    // made, as the print road notes its files, goes.
    temps_.Write("other.rgb", "x");
    temps_.Write("keep.txt", "x");
    doc.Page(1).onPrint = [this](int) {
        PrintTemporaryLedger::Note(temps_.Write("page1.rgb", "x"));
    };
    // The flag is raised while page 2 is being printed, so the callback that follows returns 0 and
    // the page ends with ERR_ABORTED. Page 1 is complete by then and keeps its PDF.
    doc.Page(2).onPrint = [this](int) { abort_.store(1); };
    PrintRequest request;
    request.lastPage = 3;
    PrintLayout job(&doc, request, &ctx_);
    ASSERT_EQ(job.StartDirect(), 0);
    ASSERT_TRUE(window_.WaitIdle(job));
    const auto next = Only(WM_PANEL_NEXT);
    ASSERT_EQ(next.size(), 1u);
    // A cancelled job ends with 7 where a finished one ends with 6, and it brings up no message
    // box, since a cancel is not an error.
    EXPECT_EQ(next[0].w, 7u);
    EXPECT_TRUE(Only(WM_PANEL_MESSAGEBOX).empty());
    EXPECT_FALSE(std::filesystem::exists(temps_.File("page1.rgb")));
    EXPECT_TRUE(std::filesystem::exists(temps_.File("other.rgb")));
    EXPECT_TRUE(std::filesystem::exists(temps_.File("keep.txt")));
    EXPECT_EQ(Pdfs(), 1) << "the cancelled page leaves no file";
}

TEST_F(PrintLayoutTest, FullDiskGivesNoDiskSpaceAndMessage61)
{
    FakeDocument doc(1);
    // The document now reports an open-length frame and the page answers with a strip and a count
    // instead of 0, which gives the job an output size to hold against the free space.
    doc.openLength = 1;
    doc.Page(1).roll = true;
    // The query itself succeeds, returning 0, and reports 10 bytes. The job must fail because of
    // the amount, not because the disk could not be asked.
    ctx_.freeSpace = [](const char*, uint64_t* bytes) {
        *bytes = 10;
        return 0;
    };
    PrintRequest request;
    PrintLayout job(&doc, request, &ctx_);
    ASSERT_EQ(job.StartDirect(), 0);
    ASSERT_TRUE(window_.WaitIdle(job));
    EXPECT_EQ(result_.load(), ERR_NODISKSPACE);
    const auto box = Only(WM_PANEL_MESSAGEBOX);
    ASSERT_EQ(box.size(), 1u);
    EXPECT_EQ(box[0].l, 61);
    EXPECT_EQ(box[0].w, 5u);
    EXPECT_EQ(Only(WM_PANEL_RELEASEMOUSE).size(), 1u);
    EXPECT_EQ(blocked_.load(), 0);
    EXPECT_EQ(Pdfs(), 0);
}

TEST_F(PrintLayoutTest, FailedPageStartGivesMessage50AndUnblocksInput)
{
    FakeDocument doc(1);
    // This switch belongs to the printer, not to the fixture, and TearDown does not reset it. It
    // is set back below once the worker is idle, because a reset during the job could let the page
    // start succeed.
    SetPrinterFailPageStarts(1);
    PrintRequest request;
    PrintLayout job(&doc, request, &ctx_);
    ASSERT_EQ(job.StartDirect(), 0);
    ASSERT_TRUE(window_.WaitIdle(job));
    SetPrinterFailPageStarts(0);
    // The page job was open: the end is NEXT 6 and the window asks message 50 for the result.
    EXPECT_EQ(result_.load(), ERR_PRINTDC);
    const auto next = Only(WM_PANEL_NEXT);
    ASSERT_EQ(next.size(), 1u);
    EXPECT_EQ(next[0].w, 6u);
    EXPECT_EQ(blocked_.load(), 0);
    EXPECT_EQ(Pdfs(), 0) << "the failed page leaves no document";
}

TEST_F(PrintLayoutTest, PrinterThatCannotOpenGivesMessage50)
{
    FakeDocument doc(1);
    // The settings loaded by SetUp are released before printerInfo is overwritten, or the pointer
    // to them would be lost. TearDown then frees the replacement.
    FreePrintSettings(&settings_);
    // A printer that has gone: its names are looked up again and not found.
    settings_.printerInfo = ClonePrinterInfo(nullptr, false);
    SetPrinterName(settings_.printerInfo->deviceName, "Gone");
    SetPrinterName(settings_.deviceName, "Gone");
    PrintRequest request;
    PrintLayout job(&doc, request, &ctx_);
    ASSERT_EQ(job.StartDirect(), 0);
    ASSERT_TRUE(window_.WaitIdle(job));
    EXPECT_NE(result_.load(), 0);
    const auto box = Only(WM_PANEL_MESSAGEBOX);
    ASSERT_EQ(box.size(), 1u);
    EXPECT_EQ(box[0].l, 50);
    EXPECT_EQ(Only(WM_PANEL_RELEASEMOUSE).size(), 1u);
    // No page job was opened here, so the job itself posts the message box and there is no NEXT. A
    // failed page start, by contrast, comes after the opening and ends with NEXT 6.
    EXPECT_TRUE(Only(WM_PANEL_NEXT).empty());
    EXPECT_EQ(blocked_.load(), 0);
}

// The file printer completes page documents side by side while later pages are drawn. The
// second page's document failing as it ends stops the print there: only the first page counts
// as printed and only its file is left, whichever later documents were written meanwhile.
TEST_F(PrintLayoutTest, DocumentFailingAsItEndsKeepsOnlyThePagesBeforeIt)
{
    FakeDocument doc(6);
    // The number picks the document that fails: the second of six, so one page comes before it and
    // up to four after it may already be in work.
    SetFilePrinterFailDocumentEnd(2);
    PrintRequest request;
    request.lastPage = 6;
    PrintLayout job(&doc, request, &ctx_);
    ASSERT_EQ(job.StartDirect(), 0);
    ASSERT_TRUE(window_.WaitIdle(job));
    SetFilePrinterFailDocumentEnd(0);
    EXPECT_EQ(result_.load(), ERR_PRINTDC);
    const std::vector<std::string> files = job.OutputFiles();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(Pdfs(), 1);
    // Checked apart from the PDF count, because a document broken off or discarded must not leave
    // its unfinished .part file behind either.
    EXPECT_EQ(CountFiles(folders_->Out(), ".part"), 0);
    EXPECT_TRUE(std::filesystem::exists(files[0])) << files[0];
}

TEST_F(PrintLayoutTest, FailureAfterPrintedPagesIsReportedNotFinished)
{
    FakeDocument doc(2);
    // Page 1 prints; the page start of page 2 fails.
    doc.Page(1).onPrint = [](int) { SetPrinterFailPageStarts(1); };
    PrintRequest request;
    request.lastPage = 2;
    PrintLayout job(&doc, request, &ctx_);
    ASSERT_EQ(job.StartDirect(), 0);
    ASSERT_TRUE(window_.WaitIdle(job));
    SetPrinterFailPageStarts(0);
    const auto next = Only(WM_PANEL_NEXT);
    ASSERT_EQ(next.size(), 1u);
    // A full success also ends with NEXT 6, so this message alone does not tell the two apart; the
    // result checked next does.
    EXPECT_EQ(next[0].w, 6u);
    EXPECT_EQ(result_.load(), ERR_PRINTDC) << "the window shows message 50 for this result";
    EXPECT_EQ(Pdfs(), 1);
}

TEST_F(PrintLayoutTest, EndPathsTable)
{
    struct Case {
        const char* name;
        int pages, first, last, runMode, dpof;
        bool cancelDialog;
        std::vector<uint32_t> expected; // message ids in order
    };
    // The rows vary one condition at a time. A cancelled dialog releases the mouse in run mode 0
    // but quits in run mode 3, and a job with DPOF index 2 posts no start message. The empty range
    // has its last page 0 below its first page 1.
    const std::vector<Case> cases = {
        {"dialog cancelled", 1, 1, 1, 0, 0, true, {WM_PANEL_RELEASEMOUSE}},
        {"empty range", 0, 1, 0, 0, 0, false, {WM_PANEL_RELEASEMOUSE}},
        {"run mode 3 finished",
         1,
         1,
         1,
         3,
         0,
         false,
         {WM_PANEL_PRINTSTART, WM_PANEL_PROGRESS, WM_PANEL_NEXT}},
        {"run mode 3 nothing opened", 1, 1, 1, 3, 0, true, {WM_PANEL_QUIT}},
        {"dpof later job", 1, 1, 1, 0, 2, false, {WM_PANEL_PROGRESS, WM_PANEL_NEXT}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one fixture, so messages, run mode, blocked flag and pending flag are all
        // set again before each job. Otherwise a row could pass or fail on what the row before it
        // left.
        window_.Clear();
        ctx_.runMode = c.runMode;
        // The handler refers to the current row, so it is replaced in each round, and the wait
        // below ends the job before the row changes.
        SetPrintSetupHandler(
            [&](PrinterEntry*, PrinterDevMode*) { return c.cancelDialog ? 0 : 1; });
        FakeDocument doc(c.pages);
        PrintRequest request;
        request.firstPage = c.first;
        request.lastPage = c.last;
        request.dpofJobIndex = c.dpof;
        blocked_ = 0;
        pending_.flag = 0;
        PrintLayout job(&doc, request, &ctx_);
        // The constructor blocks input for job index 0 but leaves the flag alone for the later
        // DPOF job. The flag was set to 0 just above, so a 1 can come only from the constructor.
        EXPECT_EQ(blocked_.load(), c.dpof == 0 ? 1 : 0);
        // The two start calls report in opposite ways: this one returns 1 when started and 0 when
        // refused, while StartDirect returns 0 when started and -1 when refused.
        ASSERT_EQ(job.StartWithSetupDialog(), 1);
        ASSERT_TRUE(window_.WaitIdle(job));
        std::vector<uint32_t> ids;
        for (const JobMessage& m : window_.Messages())
            ids.push_back(m.id);
        // The whole list is compared, so an extra, missing or reordered message fails the row.
        EXPECT_EQ(ids, c.expected);
        EXPECT_EQ(blocked_.load(), 0);
        EXPECT_EQ(result_.load(), 0);
        if (c.cancelDialog) {
            EXPECT_EQ(pending_.flag.load(), 0) << "a cancelled dialog leaves no values to put back";
        }
    }
}

TEST_F(PrintLayoutTest, SecondStartWhileBusyIsRefused)
{
    FakeDocument doc(1);
    std::mutex gate;
    std::condition_variable cv;
    bool release = false;
    // Holds the worker inside page 1 so that the job is surely still busy during the second
    // starts. The predicate covers a release that comes before the wait begins, and the 60 seconds
    // keep a broken test from hanging for good.
    doc.Page(1).onPrint = [&](int) {
        std::unique_lock<std::mutex> lock(gate);
        cv.wait_for(lock, std::chrono::seconds(60), [&] { return release; });
    };
    PrintRequest request;
    PrintLayout job(&doc, request, &ctx_);
    ASSERT_EQ(job.StartDirect(), 0);
    EXPECT_EQ(job.StartDirect(), -1);
    EXPECT_EQ(job.StartWithSetupDialog(), 0);
    EXPECT_EQ(job.Resume(), -1);
    {
        // The flag is changed under the same mutex the hook waits with, so the wake-up cannot be
        // missed. The block ends before the notify so that the woken worker finds the mutex free.
        std::lock_guard<std::mutex> lock(gate);
        release = true;
    }
    cv.notify_all();
    ASSERT_TRUE(window_.WaitIdle(job));
}

TEST_F(PrintLayoutTest, ResumeStartsAgainThroughTheDialogWithoutCorrection)
{
    int dialogs = 0;
    SetPrintSetupHandler([&](PrinterEntry*, PrinterDevMode*) {
        ++dialogs;
        return 1;
    });
    int captures = 0;
    // The counter is compared with its value just before Resume, so captures made by the first run
    // do not matter.
    ctx_.captureMouse = [&] { ++captures; };
    FakeDocument doc(2);
    PrintRequest request;
    request.firstPage = 1;
    request.lastPage = 2;
    PrintLayout job(&doc, request, &ctx_);
    ASSERT_EQ(job.StartDirect(), 0);
    ASSERT_TRUE(window_.WaitIdle(job));
    ASSERT_EQ(Pdfs(), 2);
    EXPECT_EQ(dialogs, 0);
    // After the first print's end: input free again, the printer's correction allowed.
    EXPECT_EQ(blocked_.load(), 0);
    // Set to 1 so that the clearing by Resume becomes visible; it is checked before the wait,
    // straight after Resume returns.
    caps_.correctionAllowed = 1;
    window_.Clear();
    const int capturesBefore = captures;
    ASSERT_EQ(job.Resume(), 0);
    EXPECT_EQ(caps_.correctionAllowed, 0);
    EXPECT_EQ(captures, capturesBefore + 1);
    ASSERT_TRUE(window_.WaitIdle(job));
    EXPECT_EQ(dialogs, 1) << "a resumed job goes through the print-setup dialog";
    // Two pages from each run: the resumed job prints the range again into new files and does not
    // overwrite the first two.
    EXPECT_EQ(Pdfs(), 4);
    // Nothing was started when it resumed: the start message comes again, then the end.
    EXPECT_EQ(Only(WM_PANEL_PRINTSTART).size(), 1u);
    ASSERT_EQ(Only(WM_PANEL_NEXT).size(), 1u);
    EXPECT_EQ(blocked_.load(), 0);
}

TEST(DriverSettingsTest, WithoutTheLibraryEveryOperationFails)
{
    // The library is process-wide state, so it is released first in case something earlier in the
    // same run loaded it.
    FreeDriverSettingsLibrary();
    PrinterInfo info;
    PrintSettings s;
    // The variables start with telling values, so the checks can separate outputs left alone from
    // outputs cleared. The flag keeps 5 and the length 1234, while the first ink value goes from 9
    // to 0 and the first paper code from 0 to -1.
    int flag = 5;
    int32_t length = 1234;
    uint8_t ink[4] = {9, 9, 9, 9};
    uint16_t media[4] = {1, 1, 1, 1};
    int32_t codes[8] = {};
    char folder[64] = "x";
    EXPECT_EQ(IsDriverSettingsAvailable(&info), 0);
    EXPECT_EQ(ReadDriverSettings(&s, &info), ERR_PRINTER);
    EXPECT_EQ(WriteDriverSettings(&s, &info, 1, 1), ERR_PRINTER);
    EXPECT_EQ(ApplyDriverMediaSettings(&s, &info), ERR_PRINTER);
    // Two ways of failing are in use here: the flag and range queries return 0 for no answer,
    // while reading, writing, applying and fetching lists return ERR_PRINTER.
    EXPECT_EQ(GetDriverMediaFlags(&s, &info, &flag, &flag), 0);
    EXPECT_EQ(QueryDriverRollFlag(&s, &info, &flag), 0);
    EXPECT_EQ(flag, 5);
    EXPECT_EQ(GetDriverRangeValue(&length, &info), 0);
    EXPECT_EQ(length, 1234);
    EXPECT_EQ(GetDriverInkInfo(ink, 4, &info), ERR_PRINTER);
    EXPECT_EQ(ink[0], 0);
    EXPECT_EQ(GetDriverMediaList(media, 4, &info), ERR_PRINTER);
    EXPECT_EQ(GetDriverPaperCodes(codes, 8, &info, 7), ERR_PRINTER);
    EXPECT_EQ(codes[0], -1);
    EXPECT_EQ(GetDriverWorkFolder(folder, sizeof(folder), &info), ERR_PRINTER);
    EXPECT_EQ(LoadDriverSettingsLibrary(&info), 0) << "a printer of another maker has none";
    char path[256];
    EXPECT_EQ(GetDriverSettingsLibraryPath("Other Brand X", path, sizeof(path)), 0);
}

} // namespace

namespace
{

// Renders the first page of a PDF with pdftoppm into a top-down RGB picture.
bool RenderPdf(const std::string& pdf, int dpi, int* width, int* height, std::vector<uint8_t>* rgb)
{
    // With -singlefile pdftoppm adds no page number, so the output is exactly this base plus .ppm,
    // next to the PDF. That is the name opened and removed below.
    const std::string base = pdf + ".render";
    const std::string command = "pdftoppm -r " + std::to_string(dpi) + " -f 1 -l 1 -singlefile '" +
                                pdf + "' '" + base + "' 2>/dev/null";
    if (std::system(command.c_str()) != 0)
        return false;
    FILE* f = std::fopen((base + ".ppm").c_str(), "rb");
    if (f == nullptr)
        return false;
    int maxValue = 0;
    const bool header = std::fscanf(f, "P6 %d %d %d", width, height, &maxValue) == 3;
    // The %d conversion stops in front of the single whitespace byte that ends the P6 header. If
    // it were not read here, the pixels would start one byte late and the colour channels would be
    // shifted.
    std::fgetc(f);
    // Each pixel takes three bytes. The cast comes first so that the product is worked out in
    // size_t and not in int. With a bad header the buffer stays empty and the function returns
    // false.
    rgb->resize(header ? static_cast<size_t>(*width) * *height * 3 : 0);
    const bool ok = header && std::fread(rgb->data(), 1, rgb->size(), f) == rgb->size();
    std::fclose(f);
    std::remove((base + ".ppm").c_str());
    return ok;
}

TEST_F(PrintLayoutTest, PdfPagesShowThePhotosWhereThePageDrewThem)
{
    // A machine without the renderer skips the test and does not fail it, since the print code is
    // not at fault there.
    if (std::system("command -v pdftoppm >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "pdftoppm is not installed";
    FakeDocument doc(3);
    PrintRequest request;
    request.lastPage = 3;
    PrintLayout job(&doc, request, &ctx_);
    ASSERT_EQ(job.StartDirect(), 0);
    ASSERT_TRUE(window_.WaitIdle(job));
    const auto files = job.OutputFiles();
    ASSERT_EQ(files.size(), 3u);
    for (int page = 1; page <= 3; ++page) {
        int w = 0, h = 0;
        std::vector<uint8_t> rgb;
        // Rendering at 72, the number SetUp passes to LoadPrinterSettings, makes one drawing unit
        // one pixel, so the page's own coordinates can be used for the probes.
        ASSERT_TRUE(RenderPdf(files[page - 1], 72, &w, &h, &rgb));
        // A4 at 72 dpi, the printable area 3 mm (9 pixels) in from the edges.
        EXPECT_NEAR(w, 595, 1);
        EXPECT_NEAR(h, 842, 1);
        const auto px = [&](int x, int y) {
            // Rows run from the top, w pixels each and three bytes per pixel, so [0] is red and
            // [1] is green.
            return rgb.data() + (static_cast<size_t>(y) * w + x) * 3;
        };
        const int offset = settings_.physicalOffsetX;
        // The middle of the block: it begins at 10 * page and is 20 wide, so page 2 is probed 30
        // pixels in from the offset. In height it spans 10 to 30, hence the 20 below.
        const int x = offset + 10 * page + 10;
        const int y = settings_.physicalOffsetY + 20;
        EXPECT_GT(px(x, y)[0], 200) << "page " << page;
        // White paper also has a high red value, so green decides: low inside the red block, high
        // on the paper around it.
        EXPECT_LT(px(x, y)[1], 60) << "page " << page;
        EXPECT_GT(px(x, y + 30)[1], 200) << "below the photo the paper is white";
        // Three pixels left of the block's edge, for page 2 at 17 against an edge at 20. A block
        // drawn at a wrong page's position or too wide to the left would be caught here.
        EXPECT_GT(px(offset + 10 * page - 3, y)[1], 200) << "left of the photo";
    }
}

} // namespace
