// The recording host of the panel tests.
#include "PanelTestSupport.h"

#include <QImage>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>

#include "app/AppSettings.h"
#include "app/panels/PrinterChange.h"
#include "common/Paths.h"
#include "layout/LayoutTestUtil.h"
#include "layout/UtilLayoutList.h"
#include "platform/DrawSurface.h"
#include "platform/DrawTarget.h"
#include "platform/WindowHost.h"
#include "printing/SelectPrinterDlg.h"

// Backs panel tests with an in-memory 24-bit screen and with helpers that answer dialogs, build
// documents and drive the real main window. Direct drawing and presented canvases land in the same
// bottom-up pixel buffer, which pixel reads then sample. The document helper fills the document
// slot of the shared application state, and the fixture's teardown empties it. In the fixture,
// setup loads the settings before a window is made, and posting or advancing time also pumps the
// queue, so a test can check results straight afterwards.
RecordingPanelHost::RecordingPanelHost()
{
    // Rows are padded to a multiple of four bytes, as DIB rows are: 779 pixels take 2337 bytes,
    // rounded up to 2340. The buffer is sized once here, so a later change of clientSize would no
    // longer match it.
    stride_ = (static_cast<size_t>(clientSize.cx) * 3 + 3) & ~static_cast<size_t>(3);
    screen_.assign(stride_ * static_cast<size_t>(clientSize.cy), 0);
}

RecordingPanelHost::~RecordingPanelHost() = default;

void RecordingPanelHost::Post(uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    posted.push_back({message, wParam, lParam});
}

intptr_t RecordingPanelHost::Send(uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    sent.push_back({message, wParam, lParam});
    // Nothing is dispatched, so the sending panel gets 0 for every message.
    return 0;
}

// The dirty rectangle is ignored and the callback may draw anywhere on the surface. The call is
// counted even when no surface could be made.
void RecordingPanelHost::DrawOnScreen(const std::function<void(DrawTarget&)>& draw, const RECT&)
{
    ++screenDraws;
    std::unique_ptr<DrawTarget> dc =
        CreateSurfaceOnMemory(screen_.data(), clientSize.cx, clientSize.cy);
    if (dc)
        draw(*dc);
}

void RecordingPanelHost::PlaceWindow(int left, int top, int width, int height)
{
    placement = RECT{left, top, left + width, top + height};
    visible = true;
}

bool RecordingPanelHost::MoveWindow(int, int, int width, int height)
{
    // The screen image keeps its size: panels draw for the full window.
    return width > 1 && height > 1;
}

void RecordingPanelHost::Present(const DibSurface& canvas, const RECT& dst, const RECT& src,
                                 const RECT* clip)
{
    const int width = canvas.header.biWidth;
    const int height =
        canvas.header.biHeight < 0 ? -canvas.header.biHeight : canvas.header.biHeight;
    const size_t canvasStride = (static_cast<size_t>(width) * 3 + 3) & ~static_cast<size_t>(3);
    for (int y = 0; y < src.bottom - src.top; ++y) {
        for (int x = 0; x < src.right - src.left; ++x) {
            const int dx = dst.left + x, dy = dst.top + y;
            const int sx = src.left + x, sy = src.top + y;
            // Each pixel is checked against both images, so rectangles reaching past an edge are
            // cut there instead of running outside a buffer.
            if (dx < 0 || dy < 0 || dx >= clientSize.cx || dy >= clientSize.cy || sx < 0 ||
                sy < 0 || sx >= width || sy >= height)
                continue;
            if (clip &&
                (dx < clip->left || dx >= clip->right || dy < clip->top || dy >= clip->bottom))
                continue;
            const uint8_t* from =
                canvas.pixels + static_cast<size_t>(height - 1 - sy) * canvasStride + sx * 3;
            // The bottom row is stored first: with a height of 549, y = 0 is row 548 of the
            // buffer.
            uint8_t* to =
                screen_.data() + static_cast<size_t>(clientSize.cy - 1 - dy) * stride_ + dx * 3;
            std::memcpy(to, from, 3);
        }
    }
}

uint32_t RecordingPanelHost::ScreenPixel(int x, int y) const
{
    // A point outside the screen reads as 0, the same as a black or untouched pixel.
    if (x < 0 || y < 0 || x >= clientSize.cx || y >= clientSize.cy)
        return 0;
    const uint8_t* p =
        screen_.data() + static_cast<size_t>(clientSize.cy - 1 - y) * stride_ + x * 3;
    // Bytes are stored blue, green, red, so 0x10, 0x20, 0x30 in memory come back as 0x302010.
    return (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
}

int RecordingPanelHost::CountPosted(uint32_t message) const
{
    return static_cast<int>(std::count_if(
        posted.begin(), posted.end(), [&](const HostMessage& m) { return m.message == message; }));
}

PanelBench::PanelBench()
{
    AppState& s = GetAppState();
    char path[512];
    // JoinPath gives 0 on success. Otherwise ui stays null, and the context below is built with a
    // null engine.
    if (JoinPath(path, sizeof(path), s.configFolder, s.uiDefinitionName) == 0)
        ui = std::make_unique<UtilUI>(&host, path);
    context = std::make_unique<PanelContext>(s, host, ui.get(), loader);
}

UtilDocument* MakeCurrentDocument(const TempDir& dir, const char* margins, bool printMatching)
{
    const std::string kvf =
        std::string("[HEADER]\r\nHdRevision=02.10\r\nHdTitle=\"t\"\r\n") +
        "HdDirection=Vertical\r\nHdPhysicalPaperSize=A4\r\nHdMargines=" + margins +
        "\r\nHdRollPaperLength=0\r\n" + "HdApplication=\"VARNO Kestrova\"\r\n[PAGE]\r\n" +
        "DrawPicture(\"\",1,0,0,100,100,4,0,0)\r\n" + "[VARNO Kestrova]\r\nUniqueNo=1\r\n";
    const std::string path = dir.Write("one.KVF", kvf);
    const uint8_t grey[3] = {128, 128, 128};
    if (!layouttest::WriteSplitPhoto(dir.File("p.bmp"), 64, 48, grey, grey))
        return nullptr;
    PhotoRecord photo{};
    std::snprintf(photo.path, sizeof(photo.path), "%s", dir.File("p.bmp").c_str());
    photo.ordinal = photo.photoNumber = 1;
    photo.correction.kind = printMatching ? CORRECTION_PRINTMATCHING : 1;
    UtilLayoutList list(nullptr, nullptr, "");
    UtilDocument* doc = nullptr;
    if (list.CreateDocumentFromFile(&doc, path.c_str(), 0, 0, &photo, 1, nullptr) != 0) {
        GetAppState().currentDocument.Set(doc); // whatever was made is released by the slot
        return nullptr;
    }
    // The slot owns the document; the returned pointer is borrowed and ends when the slot is reset
    // or refilled.
    GetAppState().currentDocument.Set(doc);
    return doc;
}

void AnswerPrinterDialogWith(const std::string& device)
{
    // The name is captured by value, because the hook runs after this function has returned.
    SetPrinterDialogHook([device](SelectPrinterDlg& dialog) {
        if (dialog.OnInitDialog() < 0)
            return IDCANCEL_ANSWER;
        for (int i = 0; i < dialog.Count(); ++i)
            if (device == dialog.Record(i).deviceName)
                return dialog.OnOK(i) == 1 ? IDOK_ANSWER : IDCANCEL_ANSWER;
        return IDCANCEL_ANSWER;
    });
}

void AnswerSetupDialogWithA4(SetupDialogRecord* record)
{
    // Only the pointer is captured, so the record must outlive every print-setup call made while
    // this handler is installed.
    SetPrintSetupHandler([record](PrinterEntry* printer, PrinterDevMode* dm) {
        // The settings are copied before the lines below overwrite them with A4.
        record->opened = *dm;
        record->paper = DescribePrintSetup(*printer, *dm, true).paper;
        dm->paperSize = PRINTER_PAPER_A4;
        dm->paperWidth = dm->paperLength = 0;
        // Counted last: a test thread that sees the atomic count rise finds opened and paper
        // already filled in.
        ++record->count;
        return 1;
    });
}

// The sizes are in tenths of a millimetre: 1136 x 1644 is 113.6 x 164.4 mm, which the paper name
// rounds to 114 x 164.
void ExpectSetupDialogOnTheBorderlessCard(const SetupDialogRecord& record)
{
    EXPECT_EQ(1, record.count.load());
    EXPECT_EQ(269, record.opened.paperSize);
    EXPECT_EQ(1136, record.opened.paperWidth);
    EXPECT_EQ(1644, record.opened.paperLength);
    EXPECT_EQ(PRINTER_SOURCE_BORDERLESS, record.opened.defaultSource);
    EXPECT_EQ("4 x 6 in with tear-off margins (114 x 164 mm)", record.paper);
}

std::vector<std::string> PrintedPdfs(const std::string& folder)
{
    std::vector<std::string> out;
    std::error_code ec;
    // With the error code, a folder that cannot be opened gives an empty list instead of an
    // exception.
    for (const auto& e : std::filesystem::directory_iterator(folder, ec))
        if (e.path().extension() == ".pdf")
            out.push_back(e.path().string());
    // Directory order is unspecified. The sort compares text, so page order relies on job numbers
    // of equal width.
    std::sort(out.begin(), out.end());
    return out;
}

QImage RenderAtPreviewScale(const std::string& pdf, const std::string& prefix)
{
    // With -singlefile, pdftoppm writes just one page and adds no page number to the name, hence
    // prefix.png below. The -1 lets the width follow the page's proportions.
    const std::string command =
        "pdftoppm -png -singlefile -scale-to-x -1 -scale-to-y 398 '" + pdf + "' '" + prefix + "'";
    if (std::system(command.c_str()) != 0)
        return QImage();
    return QImage(QString::fromStdString(prefix + ".png"));
}

std::string SharedWordOnRow(UtilUI& ui, int panel, int top, int bottom)
{
    std::map<std::string, int> owner; // word -> the first control that shows it
    const UiPanel* p = ui.GetPanel(panel);
    // A missing panel gives a non-empty text, so a test expecting no shared word fails instead of
    // passing unnoticed.
    if (p == nullptr)
        return "no panel " + std::to_string(panel);
    for (const auto& c : p->controls) {
        if (!c)
            continue;
        const RECT r = c->kind == UI_TEXT ? c->rect : c->captionRect;
        // Edges that only touch do not count: a control ending at y = 100 is not on a row starting
        // at 100.
        if (r.bottom <= top || r.top >= bottom || r.right <= r.left || c->state == UI_INVISIBLE)
            continue;
        std::string word;
        // The added space ends the last word, which would otherwise never be looked up.
        for (const char ch : c->caption + " ") {
            // std::isalnum is undefined for negative values, which a plain char can hold for
            // non-ASCII bytes.
            const auto u = static_cast<unsigned char>(ch);
            if (std::isalnum(u)) {
                word += static_cast<char>(std::tolower(u));
                continue;
            }
            if (word.empty())
                continue;
            // emplace keeps the first owner. If control 5 reads "Paper size" and control 9
            // "Size:", the result is "size (controls 5 and 9)"; a word repeated within one control
            // is no clash.
            const auto [at, fresh] = owner.emplace(word, c->id);
            if (!fresh && at->second != c->id)
                return word + " (controls " + std::to_string(at->second) + " and " +
                       std::to_string(c->id) + ")";
            word.clear();
        }
    }
    return "";
}

bool SaveScreenshot(WindowHost& window, const char* name)
{
    const std::filesystem::path folder =
        std::filesystem::path(KESTROVA_BINARY_DIR) / "artifacts" / "app" / "framing";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    const std::string path = (folder / (std::string(name) + ".png")).string();
    bool written = false;
    // One pixel is enough as the dirty area, since the callback only reads the image.
    const RECT corner{0, 0, 1, 1};
    window.DrawOnScreen(
        [&](ScreenImage& s) {
            PixelView view;
            view.pixels = s.pixels;
            view.width = s.width;
            view.height = s.height;
            view.stride = s.stride;
            written = s.pixels && WritePixelViewPng(view, path.c_str());
        },
        &corner);
    return written;
}

void MainWindowTest::SetUp()
{
    folders_ = std::make_unique<TestFolders>(true);
    ASSERT_EQ(1, LoadAppSettings());
    CCorvaneDlg::SetPanelFactory(nullptr);
}

void MainWindowTest::TearDown()
{
    // The window goes first, while the state it uses still exists; then the document, the state's
    // data and finally the folders.
    dlg_.reset();
    CCorvaneDlg::SetPanelFactory(nullptr);
    AppState& s = GetAppState();
    s.currentDocument.Reset();
    FreeAppStateData(s);
    folders_.reset();
}

// seen_ and drivenTimers_ are read here, so a test must set them before calling this.
void MainWindowTest::Create(int runMode)
{
    S().SetRunMode(runMode);
    dlg_ = seen_ ? std::make_unique<SeenCorvaneDlg>() : std::make_unique<CCorvaneDlg>();
    // Done before the window is created, so that timers started during creation already follow the
    // driven clock.
    if (drivenTimers_)
        dlg_->Host().DriveTimers();
    ASSERT_TRUE(dlg_->Create(runMode));
    dlg_->Host().SetQuitOnDestroy(false);
    Drain();
}

void MainWindowTest::Advance(int milliseconds)
{
    dlg_->Host().AdvanceTimers(milliseconds);
    Drain();
}

void MainWindowTest::Drain()
{
    // Handling one event can queue another, so the queue is pumped four times; longer chains or
    // work that takes time need WaitFor.
    for (int i = 0; i < 4; ++i)
        ProcessPendingEvents();
}

void MainWindowTest::Post(uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    dlg_->Host().Post(message, wParam, lParam);
    Drain();
}

bool MainWindowTest::WaitFor(const std::function<bool()>& done, int milliseconds)
{
    return ProcessEventsUntil(done, milliseconds);
}
