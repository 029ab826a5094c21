// Print jobs: choosing the printer by job kind, opening the document and printing device pages.
#include "printing/UtilPrint.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <new>

#include "common/Result.h"
#include "platform/DrawTarget.h"
#include "platform/Printer.h"

// Runs a print job from the choice of printer to the finished document, either page by page or as
// whole documents tiled onto sheets. StartJob fills info_ and settings_ and opens the document in
// dc_; PrintPage then prints single pages, and EndJob, AbortJob or DetachDocument finishes.
// PrintDocument wraps that sequence: it arranges the page numbers into tiles, draws header and
// footer, and calls the virtual DrawPage for each filled tile. UtilPrintForKVT draws a tile by
// giving the page shrunken settings and a TileTarget that shifts and clips its drawing.
int PrintCommandJobStart()
{
    return 0;
}
int PrintCommandJobEnd()
{
    return 0;
}

// Leaves dc->job set only when the document has really started, so later calls can take a job as
// an open document. A record without a DEVMODE is opened with a default one.
int OpenPrinterDC(PrinterDC* dc, const PrinterInfo* info, const char* documentName)
{
    const PrinterDevMode dm = info->devMode != nullptr ? *info->devMode : PrinterDevMode{};
    dc->job = PrinterJob::Create(EntryOf(*info), dm);
    if (!dc->job)
        return ERR_PRINTDC;
    if (!dc->job->StartDoc(documentName)) {
        // The reason has to be read before reset() destroys the job that knows it.
        const bool full = dc->job->DiskFull();
        dc->job.reset();
        return full ? ERR_NODISKSPACE : ERR_PRINTDC;
    }
    dc->docStarted = true;
    return 0;
}

// Needs only the job itself, so it also finishes one handed out by DetachDocument. The output file
// name is written only on success; a failure is told apart as a full disk or a general printing
// error.
int CompleteDetachedDocument(PrinterJob* job, std::string* outputFile)
{
    if (job->EndDoc()) {
        *outputFile = job->OutputFile();
        return 0;
    }
    return job->DiskFull() ? ERR_NODISKSPACE : ERR_PRINTDC;
}

// Ends the document if one was started and drops the job whatever the outcome. A second call finds
// no job and returns 0.
int ClosePrinterDC(PrinterDC* dc)
{
    int result = 0;
    if (dc->job && dc->docStarted)
        result = CompleteDetachedDocument(dc->job.get(), &dc->lastOutputFile);
    dc->docStarted = false;
    dc->job.reset();
    return result;
}

int StartPrinterPage(PrinterDC* dc)
{
    if (!dc->job || !dc->docStarted || !dc->job->StartPage())
        return ERR_PRINTDC;
    return 0;
}

int EndPrinterPage(PrinterDC* dc)
{
    if (dc->job)
        dc->job->EndPage();
    return 0;
}

namespace
{

// Writes the print's settings into the printer record the dialog leaves, under that record's
// printer names: the print's paper, paper source and copies are the layout's and the user's,
// whichever printer was chosen, and the dialog shows them without offering others.
int KeepPrintSettings(const PrintSettings& in, PrinterInfo* info, int markUnsupported)
{
    // Works on a copy without the record pointer, so the caller's settings keep their own printer
    // names while the stored ones take those of the chosen printer.
    PrintSettings kept = in;
    kept.printerInfo = nullptr;
    SetPrinterName(kept.driverName, info->driverName);
    SetPrinterName(kept.deviceName, info->deviceName);
    SetPrinterName(kept.portName, info->portName);
    return StorePrintSettings(&kept, info, markUnsupported, 1);
}

} // namespace

UtilPrint::UtilPrint() = default;

// A document still open at this point was not finished by EndJob, so it is aborted rather than
// printed in part.
UtilPrint::~UtilPrint()
{
    if (dc_.job)
        dc_.job->Abort();
    dc_.job.reset();
    ReleasePrinterInfo(&info_);
}

// Kind 0 shows the setup dialog first, kind 1 prints without a dialog, and kind 2 looks the
// printer up again by its names and then shows the dialog. All three end with info_ filled, from
// which the common tail derives settings_, the optional output and the open document. 0 means that
// pages can be printed.
int UtilPrint::StartJob(const PrintJobOptions& options, const char* documentName, void* owner,
                        int markUnsupported, int setupJob)
{
    PrintSettings* in = options.input;
    int result = 0;
    ReleasePrinterInfo(&info_);
    // Starting from an empty record keeps names and pointers of an earlier job out of this one.
    info_ = PrinterInfo{};
    switch (options.kind) {
    case 0:
        if (in != nullptr) {
            in->printMode = -1;
            result = StorePrintSettings(in, in->printerInfo, markUnsupported, 1);
            if (result != 0)
                return result;
            if (in->printerInfo != nullptr && CopyPrinterInfo(&info_, in->printerInfo) != 0)
                return ERR_NOMEMORY;
        } else if (EnumPrinterInfos(&info_, nullptr, 0) != 0) {
            return ERR_PRINTER;
        }
        result = ShowPrintSetupDialog(&info_, owner, in != nullptr ? 1 : 0);
        // The dialog may have switched to another printer, so the print's own settings are stored
        // once more into whatever record it left.
        if (result == 0 && in != nullptr)
            result = KeepPrintSettings(*in, &info_, markUnsupported);
        if (result != 0) {
            ReleasePrinterInfo(&info_);
            return result == ERR_PRINTCANCELLED ? ERR_PRINTCANCELLED : result;
        }
        break;
    case 1:
        if (in != nullptr) {
            // With setupJob set the record is used as it stands; only a user paper is written into
            // it, and the outcome of that does not stop the job.
            if (setupJob == 0) {
                result = StorePrintSettings(in, in->printerInfo, markUnsupported, 1);
                if (result != 0)
                    return result;
            } else if (in->paperCode == PRINTER_PAPER_USER) {
                StorePrintSettings(in, in->printerInfo, markUnsupported, 0);
            }
            if (in->printerInfo == nullptr)
                return ERR_PRINTER;
            if (CopyPrinterInfo(&info_, in->printerInfo) != 0)
                return ERR_NOMEMORY;
        } else {
            int n = 0;
            result = EnumPrinterInfos(&info_, &n, 0);
            if (result != 0)
                return result;
        }
        break;
    case 2: {
        if (in == nullptr)
            return ERR_FAILED;
        // The names are put into info_ before the call because they are what it has to look up; a
        // count of zero afterwards means there is no such printer.
        SetPrinterName(info_.driverName, in->driverName);
        SetPrinterName(info_.deviceName, in->deviceName);
        SetPrinterName(info_.portName, in->portName);
        int n = 0;
        result = EnumPrinterInfos(&info_, &n, 2);
        if (result != 0)
            return result;
        if (n == 0)
            return ERR_PRINTER;
        // The printer's record as it is set up anew carries the print's settings too, so the
        // dialog opens on the print's paper; these settings were refused once already, so what
        // the driver refuses again is marked, not fatal.
        result = KeepPrintSettings(*in, &info_, 1);
        if (result == 0)
            result = ShowPrintSetupDialog(&info_, owner, 1);
        if (result == 0)
            result = KeepPrintSettings(*in, &info_, 1);
        if (result != 0) {
            ReleasePrinterInfo(&info_);
            return result;
        }
        break;
    }
    default:
        return ERR_FAILED;
    }
    options_ = options;
    result = FillPrintSettings(&settings_, &info_);
    // A printer that reports no geometry cannot be printed on: every page divides by it.
    if (result == ERR_PRINTDC) {
        ReleasePrinterInfo(&info_);
        return ERR_PRINTDC;
    }
    if (options.output != nullptr) {
        *options.output = settings_;
        // The output gets a clone because info_ is released when the job ends, while the caller
        // may keep the output longer.
        options.output->printerInfo = ClonePrinterInfo(&info_, true);
        if (options.output->printerInfo == nullptr) {
            ReleasePrinterInfo(&info_);
            return ERR_NOMEMORY;
        }
    }
    PrintCommandJobStart();
    result = OpenPrinterDC(&dc_, &info_, documentName);
    if (result != 0) {
        // After a failed open the caller is left with no printer record to free.
        if (options.output != nullptr) {
            DeletePrinterInfo(options.output->printerInfo);
            options.output->printerInfo = nullptr;
        }
        ReleasePrinterInfo(&info_);
    }
    return result;
}

// Once the page has started it is also ended, even when the page is null or its printing fails;
// the result is then that of the printing, not of the ending. StartJob must have succeeded, as the
// page reads settings_ from it.
int UtilPrint::PrintPage(int pageNumber, int pageCount, PrintablePage* page,
                         const PrintCorrection& correction, PrintContinueCallback callback,
                         intptr_t userValue)
{
    int result = StartPrinterPage(&dc_);
    if (result != 0)
        return result;
    result = page != nullptr ? page->PrintPage(dc_.job->Target(), pageNumber, pageCount, settings_,
                                               correction, callback, userValue)
                             : ERR_FAILED;
    EndPrinterPage(&dc_);
    return result;
}

// Without an open job this only releases the printer record and returns 0, which is why
// PrintDocument can call it after a failed start.
int UtilPrint::EndJob()
{
    int result = 0;
    if (dc_.job) {
        result = ClosePrinterDC(&dc_);
        lastOutput_ = dc_.lastOutputFile;
    }
    PrintCommandJobEnd();
    ReleasePrinterInfo(&info_);
    return result;
}

// Hands the open document to the caller, who then finishes it with CompleteDetachedDocument. Null
// means nothing was detached, and the job, if there is one, still has to be ended here. After the
// move dc_ holds no job, so neither EndJob nor the destructor touches the document.
std::unique_ptr<PrinterJob> UtilPrint::DetachDocument()
{
    if (!dc_.job || !dc_.docStarted || !dc_.job->EndsAside())
        return nullptr;
    std::unique_ptr<PrinterJob> job = std::move(dc_.job);
    dc_.docStarted = false;
    PrintCommandJobEnd();
    ReleasePrinterInfo(&info_);
    return job;
}

void UtilPrint::AbortJob()
{
    if (dc_.job)
        dc_.job->Abort();
    dc_.job.reset();
    dc_.docStarted = false;
    PrintCommandJobEnd();
    ReleasePrinterInfo(&info_);
}

// ---- The document road ----

namespace
{

bool Collated(int order)
{
    return order == PRINT_ORDER_ROWS_COLLATED || order == PRINT_ORDER_COLUMNS_COLLATED;
}

bool ColumnsFirst(int order)
{
    return order == PRINT_ORDER_COLUMNS || order == PRINT_ORDER_COLUMNS_COLLATED;
}

// A target that draws into one tile of another: coordinates moved by the tile's origin and
// everything clipped to the tile, with any clip the page sets kept inside it.
class TileTarget final : public DrawTarget
{
  public:
    // The tile is given in the inner target's coordinates, and origin is the point there where the
    // page's (0, 0) lands. The size runs from the origin to the tile's far corner: a tile from
    // (100, 200) to (500, 700) with its origin at (120, 200) reports 380 x 500.
    TileTarget(DrawTarget* inner, const RECT& tile, POINT origin)
        : inner_(inner), tile_(MakeRectRegion(tile)), dx_(origin.x), dy_(origin.y),
          size_{tile.right - origin.x, tile.bottom - origin.y}
    {
        // The clip found here is put back by the destructor, so targets on one inner target have
        // to be destroyed before the next is made, or in reverse order.
        hadClip_ = inner_->GetClip(&saved_);
        inner_->SetClip(&tile_);
    }
    ~TileTarget() override { inner_->SetClip(hadClip_ ? &saved_ : nullptr); }
    TileTarget(const TileTarget&) = delete;
    TileTarget& operator=(const TileTarget&) = delete;

    SIZE GetSize() const override { return size_; }
    bool IsRaster() const override { return inner_->IsRaster(); }
    // Reports only a clip the page has set itself, in the page's coordinates; the clip to the tile
    // stays hidden from it.
    bool GetClip(DrawRegion* out) const override
    {
        if (!hasClip_)
            return false;
        if (out != nullptr)
            *out = clip_;
        return true;
    }
    // The page's region is kept unmoved for GetClip, while a moved copy cut to the tile goes to
    // the inner target. Removing the clip falls back to the tile, not to the whole sheet.
    void SetClip(const DrawRegion* region) override
    {
        hasClip_ = region != nullptr;
        clip_ = hasClip_ ? *region : DrawRegion();
        if (!hasClip_) {
            inner_->SetClip(&tile_);
            return;
        }
        DrawRegion moved = clip_;
        for (RECT& r : moved.rects)
            r = Move(r);
        const DrawRegion inside = CombineRegions(moved, tile_, RGN_AND);
        inner_->SetClip(&inside);
    }
    void FillRect(const RECT& rect, COLORREF color) override { Sync()->FillRect(Move(rect), color); }
    void InvertRect(const RECT& rect) override { Sync()->InvertRect(Move(rect)); }
    void DrawLine(POINT from, POINT to, int32_t width, COLORREF color, LineStyle style) override
    {
        Sync()->DrawLine(Move(from), Move(to), width, color, style);
    }
    void DrawPolyline(const POINT* points, int count, int32_t width, COLORREF color,
                      LineStyle style, bool closed) override
    {
        const std::vector<POINT> moved = Move(points, count);
        Sync()->DrawPolyline(moved.data(), count, width, color, style, closed);
    }
    void FillPolygon(const POINT* points, int count, COLORREF color) override
    {
        const std::vector<POINT> moved = Move(points, count);
        Sync()->FillPolygon(moved.data(), count, color);
    }
    void FillEllipse(const RECT& box, COLORREF color) override
    {
        Sync()->FillEllipse(Move(box), color);
    }
    void DrawEllipse(const RECT& box, int32_t width, COLORREF color) override
    {
        Sync()->DrawEllipse(Move(box), width, color);
    }
    // Measuring draws nothing and does not depend on position, so it needs neither the shift nor
    // the raster operation.
    SIZE MeasureText(const FontSpec& font, const char* text, size_t length) override
    {
        return inner_->MeasureText(font, text, length);
    }
    FontMetricsInfo GetFontMetrics(const FontSpec& font) override
    {
        return inner_->GetFontMetrics(font);
    }
    void DrawText(int32_t x, int32_t y, const FontSpec& font, const char* text, size_t length,
                  COLORREF color) override
    {
        Sync()->DrawText(x + dx_, y + dy_, font, text, length, color);
    }
    int32_t DrawTextWrapped(const RECT& rect, const FontSpec& font, const char* text, size_t length,
                            COLORREF color, int align, bool measureOnly) override
    {
        return Sync()->DrawTextWrapped(Move(rect), font, text, length, color, align, measureOnly);
    }
    void PutPixels(int32_t dx, int32_t dy, int32_t w, int32_t h, const PixelView& source,
                   int32_t sx, int32_t sy) override
    {
        Sync()->PutPixels(dx + dx_, dy + dy_, w, h, source, sx, sy);
    }
    void StretchPixels(const RECT& dst, const PixelView& source, const RECT& src) override
    {
        Sync()->StretchPixels(Move(dst), source, src);
    }

  private:
    // The page sets its raster operation on this wrapper, so it is carried over to the inner
    // target right before each drawing call.
    DrawTarget* Sync()
    {
        inner_->SetRasterOp(GetRasterOp());
        return inner_;
    }
    RECT Move(const RECT& r) const
    {
        return RECT{r.left + dx_, r.top + dy_, r.right + dx_, r.bottom + dy_};
    }
    POINT Move(POINT p) const { return POINT{p.x + dx_, p.y + dy_}; }
    std::vector<POINT> Move(const POINT* points, int count) const
    {
        // A negative count gives an empty list instead of a backward range.
        std::vector<POINT> out(points, points + (count > 0 ? count : 0));
        for (POINT& p : out)
            p = Move(p);
        return out;
    }

    DrawTarget* inner_;
    DrawRegion tile_;
    int32_t dx_, dy_;
    SIZE size_;
    bool hadClip_ = false;
    DrawRegion saved_;
    bool hasClip_ = false;
    DrawRegion clip_;
};

// Rounds to the nearest pixel, halves away from zero: 5 by 0.5 gives 3.
int32_t ScaleBy(int32_t value, double k)
{
    return static_cast<int32_t>(std::lround(value * k));
}

// The sheet's printable area, {0, 0, width, height} in device pixels.
RECT PrintableArea(const PrintSettings& s)
{
    // The right and bottom edges count from the sheet's corner, so the offset is taken off: an
    // edge at 4900 with an offset of 100 leaves 4800. If either side comes out empty, both are
    // taken from pageRect.
    int32_t w = s.printableRight - s.physicalOffsetX, h = s.printableBottom - s.physicalOffsetY;
    if (w <= 0 || h <= 0) {
        w = s.pageRect.right - s.pageRect.left;
        h = s.pageRect.bottom - s.pageRect.top;
    }
    return RECT{0, 0, std::max(w, 0), std::max(h, 0)};
}

// Points are 1/72 inch, so 10 points at 600 dots per inch give 6000 / 72 = 83 pixels. A line with
// no part switched on has height 0, which PrintDocument takes as no line at all.
int LineHeight(const PrintLineStyle& style, const PrintSettings& s)
{
    const bool shown = style.namePriority > 0 || style.pagePriority > 0 ||
                       style.datePriority > 0 || style.timePriority > 0;
    return shown ? std::max(1, style.points * std::max<int>(s.resolutionY, 1) / 72) : 0;
}

// Tiles are not interrupted halfway; PrintDocument asks its own callback before each sheet
// instead.
int AlwaysContinue(intptr_t)
{
    return 1;
}

} // namespace

// Gives one page number per tile, sheet after sheet, with 0 for a tile left blank. Pages 1 to 3 in
// two copies at two tiles per sheet become 1 2 3 0 1 2 3 0 when collated and 1 1 2 2 3 3
// otherwise. The length is a multiple of tilesPerSheet, which PrintDocument relies on when it
// divides; an invalid range gives an empty list.
std::vector<int> ArrangeDocumentTiles(int firstPage, int lastPage, int copies, int order,
                                      int tilesPerSheet)
{
    std::vector<int> tiles;
    if (firstPage < 1 || lastPage < firstPage || copies < 1 || tilesPerSheet < 1)
        return tiles;
    if (Collated(order)) {
        for (int c = 0; c < copies; ++c) {
            for (int p = firstPage; p <= lastPage; ++p)
                tiles.push_back(p);
            // Each copy starts on a sheet of its own, so that the copies come apart.
            while (tiles.size() % static_cast<size_t>(tilesPerSheet) != 0)
                tiles.push_back(0);
        }
        return tiles;
    }
    for (int p = firstPage; p <= lastPage; ++p)
        for (int c = 0; c < copies; ++c)
            tiles.push_back(p);
    while (tiles.size() % static_cast<size_t>(tilesPerSheet) != 0)
        tiles.push_back(0);
    return tiles;
}

RECT GetTileRect(const RECT& area, int across, int down, int order, int slot)
{
    across = std::max(across, 1);
    down = std::max(down, 1);
    // With two tiles across and three down, slot 1 is the second tile of the top row, or in a
    // columns order the second tile of the left column.
    const int column = ColumnsFirst(order) ? slot / down : slot % across;
    const int row = ColumnsFirst(order) ? slot % down : slot / across;
    // Each edge is computed from the whole width, so neighbours share it and no remainder is lost:
    // 100 pixels in three columns split at 33 and 66. The 64-bit type keeps the products from
    // overflowing.
    const int64_t w = area.right - area.left, h = area.bottom - area.top;
    return RECT{area.left + static_cast<int32_t>(w * column / across),
                area.top + static_cast<int32_t>(h * row / down),
                area.left + static_cast<int32_t>(w * (column + 1) / across),
                area.top + static_cast<int32_t>(h * (row + 1) / down)};
}

// Parts with a priority above zero appear in ascending order, two spaces apart. With the page at
// 1, the name at 2 and the rest at 0, sheet 1 of 4 of "Cards" gives "1 / 4  Cards".
std::string ComposePrintLine(const PrintLineStyle& style, const char* documentName, int sheet,
                             int sheetCount, const LocalTimeRecord& t)
{
    char page[32], date[32], time[16];
    std::snprintf(page, sizeof(page), "%d / %d", sheet, sheetCount);
    char era = 0;
    int eraYear = 0;
    // A date for which no era is found falls through to the plain year form.
    if (style.eraDate != 0 && GetJapaneseEra(t, &era, &eraYear))
        std::snprintf(date, sizeof(date), "%c%d.%02u.%02u", era, eraYear, unsigned(t.month),
                      unsigned(t.day));
    else
        std::snprintf(date, sizeof(date), "%04u/%02u/%02u", unsigned(t.year), unsigned(t.month),
                      unsigned(t.day));
    std::snprintf(time, sizeof(time), "%02u:%02u", unsigned(t.hour), unsigned(t.minute));
    struct Part {
        int priority;
        const char* text;
    };
    Part parts[4] = {{style.namePriority, documentName != nullptr ? documentName : ""},
                     {style.pagePriority, page},
                     {style.datePriority, date},
                     {style.timePriority, time}};
    // The sort is stable, so parts of equal priority keep the order name, page, date, time.
    std::stable_sort(std::begin(parts), std::end(parts),
                     [](const Part& a, const Part& b) { return a.priority < b.priority; });
    std::string line;
    for (const Part& p : parts) {
        if (p.priority <= 0 || p.text[0] == '\0')
            continue;
        if (!line.empty())
            line += "  ";
        line += p.text;
    }
    return line;
}

// The base class draws nothing and reports success; a derived class supplies the drawing.
int UtilPrint::DrawPage(const PrintTile&)
{
    return 0;
}

int UtilPrint::PrintDocument(const PrintJobOptions& options, const char* documentName,
                             void* owner, int markUnsupported, PrintableDocument* document,
                             int pageCount)
{
    // A last page of 0 or less means up to the end, and one past the end is cut back. A range left
    // empty returns before any printer is opened.
    const int last = options.lastPage > 0 ? std::min(options.lastPage, pageCount) : pageCount;
    const int across = std::max(options.tilesAcross, 1), down = std::max(options.tilesDown, 1);
    const std::vector<int> arranged = ArrangeDocumentTiles(options.firstPage, last, options.copies,
                                                        options.order, across * down);
    if (arranged.empty())
        return ERR_EMPTYPAGE;
    // The time is taken once for the whole job, so every sheet carries the same one.
    LocalTimeRecord when = options.printTime;
    if (when.year == 0)
        UtilTime().Get(&when);
    int result = StartJob(options, documentName, owner, markUnsupported, 0);
    if (result != 0) {
        EndJob();
        return result;
    }
    const int perSheet = across * down;
    const int sheets = static_cast<int>(arranged.size()) / perSheet;
    // Indexed directly by page number, hence the extra entry; the first one stays unused.
    std::vector<int> copiesSeen(static_cast<size_t>(last) + 1, 0);
    for (int sheet = 0; sheet < sheets && result == 0; ++sheet) {
        if (options.sheetCallback != nullptr &&
            options.sheetCallback(sheet + 1, sheets, options.callbackValue) == 0) {
            result = ERR_ABORTED;
            break;
        }
        if ((result = StartPrinterPage(&dc_)) != 0)
            break;
        DrawTarget* dc = dc_.job->Target();
        const RECT area = PrintableArea(settings_);
        // A line of 83 pixels takes 83 + 41 = 124 from the tiles, while a hidden one takes
        // nothing.
        const int headerHeight = LineHeight(options.header, settings_);
        const int footerHeight = LineHeight(options.footer, settings_);
        RECT tiles = area;
        // A line takes its own height and half of it again as space from the tiles.
        tiles.top += headerHeight + headerHeight / 2;
        tiles.bottom -= footerHeight + footerHeight / 2;
        const PrintLineStyle* styles[2] = {&options.header, &options.footer};
        for (int i = 0; i < 2; ++i) {
            const int height = i == 0 ? headerHeight : footerHeight;
            if (height == 0)
                continue;
            const std::string text =
                ComposePrintLine(*styles[i], documentName, sheet + 1, sheets, when);
            const RECT line = i == 0 ? RECT{area.left, area.top, area.right, area.top + height}
                                     : RECT{area.left, area.bottom - height, area.right,
                                            area.bottom};
            FontSpec font;
            font.height = height;
            dc->DrawTextWrapped(line, font, text.c_str(), text.size(), MakeColorRef(0, 0, 0),
                                styles[i]->align, false);
        }
        for (int k = 0; k < perSheet && result == 0; ++k) {
            const int number = arranged[static_cast<size_t>(sheet * perSheet + k)];
            if (number == 0)
                continue;
            PrintTile tile;
            tile.pageNumber = number;
            tile.pageCount = pageCount;
            // Copies of a page are numbered from 1 in the order they are drawn, across sheets.
            tile.copy = ++copiesSeen[static_cast<size_t>(number)];
            tile.page = document != nullptr ? document->GetPage(number) : nullptr;
            tile.rect = GetTileRect(tiles, across, down, options.order, k);
            // A page the document cannot supply fails the whole job, unlike the blank tiles
            // skipped above.
            if (tile.page == nullptr)
                result = ERR_EMPTYPAGE;
            else
                result = DrawPage(tile);
        }
        EndPrinterPage(&dc_);
    }
    // The sheet loop leaves the document open after an error or a refused sheet, so it is
    // discarded here instead of being ended.
    if (result != 0) {
        AbortJob();
        return result;
    }
    return EndJob();
}

// The page lays itself out for a smaller printer described by the scaled settings, and TileTarget
// moves that result into the tile. A tile or sheet without any area counts as drawn and gives 0.
int UtilPrintForKVT::DrawPage(const PrintTile& tile)
{
    if (tile.page == nullptr || !dc_.job)
        return ERR_EMPTYPAGE;
    const RECT area = PrintableArea(settings_);
    const int32_t aw = area.right - area.left, ah = area.bottom - area.top;
    const int32_t tw = tile.rect.right - tile.rect.left, th = tile.rect.bottom - tile.rect.top;
    if (aw <= 0 || ah <= 0 || tw <= 0 || th <= 0)
        return 0;
    // The sheet as a smaller printer: every length of its settings shrinks by one factor.
    const double k = std::min(double(tw) / aw, double(th) / ah);
    PrintSettings small = settings_;
    // The copy must not lead the page back to the printer record, which still describes the full
    // sheet.
    small.printerInfo = nullptr;
    small.resolutionX = std::max(1, ScaleBy(settings_.resolutionX, k));
    small.resolutionY = std::max(1, ScaleBy(settings_.resolutionY, k));
    // A reference, so the word is changed in place; zero stays zero and other values are kept at 1
    // or more.
    int16_t& yRes = small.devModeWords[DEVWORD_YRESOLUTION];
    if (yRes != 0)
        yRes = static_cast<int16_t>(std::max(1, ScaleBy(yRes, k)));
    small.physicalOffsetX = ScaleBy(settings_.physicalOffsetX, k);
    small.physicalOffsetY = ScaleBy(settings_.physicalOffsetY, k);
    small.pageRect = RECT{ScaleBy(settings_.pageRect.left, k), ScaleBy(settings_.pageRect.top, k),
                          ScaleBy(settings_.pageRect.right, k),
                          ScaleBy(settings_.pageRect.bottom, k)};
    const int32_t sw = ScaleBy(aw, k), sh = ScaleBy(ah, k);
    // Built from the rounded size, not scaled on their own, so that right minus offset is exactly
    // sw and rounding cannot shift it by a pixel.
    small.printableRight = small.physicalOffsetX + sw;
    small.printableBottom = small.physicalOffsetY + sh;
    // Centres the shrunken sheet: 2400 pixels in a tile 4800 wide start 1200 from its left edge.
    const POINT origin{tile.rect.left + (tw - sw) / 2, tile.rect.top + (th - sh) / 2};
    RECT strip{};
    int strips = 1;
    // Any answer but 1 means the page is printed in one go, and the strip's size then plays no
    // part.
    if (tile.page->GetPrintStrips(&strip, &strips, small, 0) != 1)
        strips = 1;
    tile.page->PreparePrint(small, 0);
    const PrintCorrection none;
    int result = 0;
    for (int i = 0; i < strips && result == 0; ++i) {
        // Strips are stacked downwards, each one strip height below the last.
        const POINT at{origin.x, origin.y + i * (strip.bottom - strip.top)};
        // Made anew for every strip, so the sheet's clip is restored before the next one starts;
        // drawing outside the tile is cut off.
        TileTarget target(dc_.job->Target(), tile.rect, at);
        result = tile.page->PrintPage(&target, tile.pageNumber, tile.pageCount, small, none,
                                      &AlwaysContinue, 0);
    }
    return result;
}
