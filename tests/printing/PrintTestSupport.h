// Shared fixture pieces of the print-job tests: the application object, the window side of a
// job (message capture and end wait), the job context wired to it, the file printer's folders
// and settings, flat JPEG photos and PDF page rendering.
#pragma once

#include <QImage>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "layout/UtilDocument.h"
#include "printing/PrintLayout.h"
#include "printing/PrintSettings.h"
#include "support/PdfInfo.h"
#include "support/TempDir.h"

// A layout document owned by a test: destroyed, then deleted.
struct DocDeleter {
    void operator()(UtilDocument* d) const
    {
        if (d) {
            d->Destroy();
            delete d;
        }
    }
};
using DocPtr = std::unique_ptr<UtilDocument, DocDeleter>;

// Creates the one application object the painting and PDF code needs, once per process.
void EnsurePrintTestApp();

struct JobMessage {
    uint32_t id;
    uintptr_t w;
    intptr_t l;
};

// The window's side of a print job: records the messages, wakes the test when the worker ends.
class JobWindow
{
  public:
    void Record(uint32_t id, uintptr_t w, intptr_t l);
    void Ended();
    // Waits (bounded) until the worker has ended and the job is idle.
    bool WaitIdle(PrintLayout& job, int seconds = 120);
    void Clear();
    std::vector<JobMessage> Messages();
    // The recorded messages with this id, in order.
    std::vector<JobMessage> Only(uint32_t id);

  private:
    std::mutex m_;
    std::condition_variable cv_;
    std::vector<JobMessage> messages_;
    bool ended_ = false;
};

// A print job's context and the state it points at, its messages going to `window`.
struct JobContext {
    // Points the context at the settings and this object's state; temporaries go to `temps`.
    void Wire(PrintSettings* settings, const std::string& temps);

    PrinterCapabilityWords caps;
    PendingPageValues pending;
    std::atomic<int> abort{0}, result{0}, blocked{0}, panel{5};
    PrintContext ctx;
    JobWindow window;
};

// Sends the file printer's output to <root>out and lists only the file printer; with
// `ownCache` the per-user cache folder (print temporaries) moves to <root>cache as well.
class FilePrinterFolders
{
  public:
    FilePrinterFolders(const std::string& root, bool ownCache);
    std::string Out() const { return out_; }

  private:
    std::string out_;
    std::optional<ScopedEnv> cache_;
    ScopedEnv folder_;
    ScopedEnv sources_;
};

// Fills `settings` for the first listed printer (the file printer) at `dpi`, after `adjust`
// changed its device mode; false when listing or filling fails.
bool LoadPrinterSettings(PrintSettings* settings, int16_t dpi,
                         const std::function<void(PrinterDevMode&)>& adjust = {});

// The file printer at `dpi` for jobs whose pages are kept as rasters: the settings loaded, the
// job's context wired to the per-user Temps, a printer of class 1 that corrects; false when
// the settings do not load. EndRasterPrints stops keeping the rasters and frees the settings.
bool BeginRasterPrints(PrintSettings* settings, JobContext* job, int16_t dpi);
void EndRasterPrints(PrintSettings* settings);

// How many files directly in `folder` end in `extension` (".pdf"); 0 for a missing folder.
int CountFiles(const std::string& folder, const char* extension);

// Writes a w x h JPEG whose rows `fill` gives (row y as packed R, G, B).
bool WriteJpeg(const std::string& path, int32_t w, int32_t h,
               const std::function<void(int32_t y, uint8_t* row)>& fill);
// Writes a w x h JPEG of one colour.
bool WriteFlatJpeg(const std::string& path, int32_t w, int32_t h, const uint8_t rgb[3]);

// The record of photo number `number` (from 1) at `path`, as a layout document takes it.
PhotoRecord PhotoRecordFor(const std::string& path, int number);
// A document of the shipped layout file `layout` (in data/Config/KVT) over `photos`; null,
// with a failure noted, when it cannot be made.
DocPtr OpenShippedLayout(const std::string& layout, std::vector<PhotoRecord>& photos);

// Page `page` (the first unless told) of a PDF rendered at `dpi` to <prefix>.png (null image
// on failure).
QImage RenderPdfPage(const std::string& pdf, const std::string& prefix, int dpi, int page = 1);

// A small file system mounted over a folder and filled to the last byte; unmounted (and the
// folder left as it was) at the end. Mounting needs the right to do so: without it, no disk.
class FullDisk
{
  public:
    explicit FullDisk(const std::string& folder);
    ~FullDisk();
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;
    bool Mounted() const { return mounted_; }

  private:
    std::string folder_;
    bool mounted_ = false;
};
