// The recording host of the panel tests.
#include "PanelTestSupport.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "common/Paths.h"
#include "layout/LayoutTestUtil.h"
#include "layout/UtilLayoutList.h"
#include "platform/DrawSurface.h"
#include "platform/DrawTarget.h"

RecordingPanelHost::RecordingPanelHost()
{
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
    return 0;
}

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
            if (dx < 0 || dy < 0 || dx >= clientSize.cx || dy >= clientSize.cy || sx < 0 ||
                sy < 0 || sx >= width || sy >= height)
                continue;
            if (clip &&
                (dx < clip->left || dx >= clip->right || dy < clip->top || dy >= clip->bottom))
                continue;
            const uint8_t* from =
                canvas.pixels + static_cast<size_t>(height - 1 - sy) * canvasStride + sx * 3;
            uint8_t* to =
                screen_.data() + static_cast<size_t>(clientSize.cy - 1 - dy) * stride_ + dx * 3;
            std::memcpy(to, from, 3);
        }
    }
}

uint32_t RecordingPanelHost::ScreenPixel(int x, int y) const
{
    if (x < 0 || y < 0 || x >= clientSize.cx || y >= clientSize.cy)
        return 0;
    const uint8_t* p =
        screen_.data() + static_cast<size_t>(clientSize.cy - 1 - y) * stride_ + x * 3;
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
    GetAppState().currentDocument.Set(doc);
    return doc;
}
