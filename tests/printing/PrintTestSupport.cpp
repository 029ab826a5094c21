// Shared fixture pieces of the print-job tests (see PrintTestSupport.h).
#include "PrintTestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QString>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sys/mount.h>
#include <vector>

#include "imaging/UtilImageFileJpeg.h"
#include "layout/UtilLayoutList.h"
#include "platform/Printer.h"
#include "platform/UserFolders.h"

// Sets up what a print job needs to run inside a test and lets the test see what the job did.
// BeginRasterPrints loads the printer settings and then wires a JobContext, whose callbacks store
// the job's messages and its end in a JobWindow. The window's mutex guards both, so a test can
// sleep in WaitIdle until the end is signalled, and it clears the window before starting another
// job. The remaining helpers make the input, such as JPEGs, photo records and layout documents, or
// examine and restrict the output through file counts, rendered PDF pages and a full disk.
void EnsurePrintTestApp()
{
    if (QCoreApplication::instance() != nullptr)
        return;
    // QGuiApplication keeps references to argc and argv, so they are static and outlive this call.
    static int argc = 1;
    static char name[] = "test_printing";
    static char* argv[] = {name, nullptr};
    new QGuiApplication(argc, argv);
}

void JobWindow::Record(uint32_t id, uintptr_t w, intptr_t l)
{
    std::lock_guard<std::mutex> lock(m_);
    messages_.push_back({id, w, l});
    cv_.notify_all();
}

void JobWindow::Ended()
{
    // The flag changes under the lock, so a waiter that has just found it false cannot miss the
    // wake-up.
    std::lock_guard<std::mutex> lock(m_);
    ended_ = true;
    cv_.notify_all();
}

bool JobWindow::WaitIdle(PrintLayout& job, int seconds)
{
    std::unique_lock<std::mutex> lock(m_);
    // False on a timeout, and also when the worker has ended but the job still reports busy. The
    // flag stays set until Clear, so a second job waited for without clearing would seem to have
    // ended at once.
    return cv_.wait_for(lock, std::chrono::seconds(seconds), [&] { return ended_; }) && !job.Busy();
}

// Belongs before a job starts; called later, it could wipe out an end already signalled and leave
// WaitIdle to time out.
void JobWindow::Clear()
{
    std::lock_guard<std::mutex> lock(m_);
    messages_.clear();
    ended_ = false;
}

std::vector<JobMessage> JobWindow::Messages()
{
    std::lock_guard<std::mutex> lock(m_);
    return messages_;
}

std::vector<JobMessage> JobWindow::Only(uint32_t id)
{
    std::vector<JobMessage> out;
    // Messages takes the lock and returns a copy. Locking here as well would deadlock, as
    // std::mutex is not recursive.
    for (const JobMessage& m : Messages())
        if (m.id == id)
            out.push_back(m);
    return out;
}

// The context receives pointers to this object's members and lambdas that capture this, so the
// object must stay at its address and outlive the job, as must the settings.
void JobContext::Wire(PrintSettings* settings, const std::string& temps)
{
    ctx.workerEnded = [this] { window.Ended(); };
    ctx.printSettings = settings;
    ctx.capabilities = &caps;
    ctx.pending = &pending;
    ctx.printAbortRequested = &abort;
    ctx.printResult = &result;
    ctx.inputBlocked = &blocked;
    ctx.currentPanel = &panel;
    ctx.tempFolder = temps;
    ctx.post = [this](uint32_t m, uintptr_t w, intptr_t l) { window.Record(m, w, l); };
    ctx.send = [this](uint32_t m, uintptr_t w, intptr_t l) {
        window.Record(m, w, l);
        // No window procedure answers here, so a sent message always gets 0 as its reply.
        return intptr_t{0};
    };
}

// The folder names are appended to root as they are, so root has to end in a separator. out_ is
// declared first in the class and therefore exists when folder_ reads it. Without ownCache,
// XDG_CACHE_HOME is left alone.
FilePrinterFolders::FilePrinterFolders(const std::string& root, bool ownCache)
    : out_(root + "out"),
      cache_(ownCache ? std::optional<ScopedEnv>(std::in_place, "XDG_CACHE_HOME",
                                                 (root + "cache").c_str())
                      : std::nullopt),
      folder_("KESTROVA_PRINT_FOLDER", out_.c_str()), sources_("KESTROVA_PRINTER_SOURCES", "file")
{
}

bool BeginRasterPrints(PrintSettings* settings, JobContext* job, int16_t dpi)
{
    if (!LoadPrinterSettings(settings, dpi))
        return false;
    job->Wire(settings, GetTempsFolder());
    job->caps.printerClass = 1;
    job->caps.correctionMode = 1;
    job->caps.correctionAllowed = 1;
    SetFilePrinterKeepRasters(true);
    // The result is dropped on purpose, so rasters left by an earlier job are not taken for this
    // one's.
    TakeFilePrinterRasters();
    return true;
}

void EndRasterPrints(PrintSettings* settings)
{
    // Keeping is switched off before the last take, so that no raster is kept after it.
    SetFilePrinterKeepRasters(false);
    TakeFilePrinterRasters();
    FreePrintSettings(settings);
}

bool LoadPrinterSettings(PrintSettings* settings, int16_t dpi,
                         const std::function<void(PrinterDevMode&)>& adjust)
{
    if (GetPrinterList(settings, nullptr, 0) != 0)
        return false;
    PrinterInfo* info = settings->printerInfo;
    info->devMode->printQuality = dpi;
    // Runs after the resolution is set, so adjust can override it too, and before the fill, which
    // then works from the final device mode.
    if (adjust)
        adjust(*info->devMode);
    if (FillPrintSettings(settings, info) != 0)
        return false;
    // Leaves the settings pointing at the record edited above, whatever the fill did with the
    // field.
    settings->printerInfo = info;
    return true;
}

int CountFiles(const std::string& folder, const char* extension)
{
    int n = 0;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec))
        n += e.path().extension() == extension ? 1 : 0;
    return n;
}

bool WriteJpeg(const std::string& path, int32_t w, int32_t h,
               const std::function<void(int32_t y, uint8_t* row)>& fill)
{
    UtilImageFileJpeg writer(path.c_str(), IMAGE_MODE_WRITE);
    ImageInfo info;
    info.type = IMAGE_TYPE_JPEG;
    info.width = w;
    info.height = h;
    if (writer.BeginWrite(&info) != 0)
        return false;
    // One buffer serves all rows, 1440 bytes at a width of 480. It is not cleared in between, so
    // fill must set every byte or the previous row shows through.
    std::vector<uint8_t> row(size_t(w) * 3);
    for (int32_t y = 0; y < h; ++y) {
        fill(y, row.data());
        if (writer.WriteLines(row.data(), nullptr, y, 1) != 0)
            return false;
    }
    return writer.EndWrite() == 0;
}

bool WriteFlatJpeg(const std::string& path, int32_t w, int32_t h, const uint8_t rgb[3])
{
    return WriteJpeg(path, w, h, [&](int32_t, uint8_t* row) {
        for (int32_t x = 0; x < w; ++x)
            std::copy(rgb, rgb + 3, &row[size_t(x) * 3]);
    });
}

PhotoRecord PhotoRecordFor(const std::string& path, int number)
{
    PhotoRecord r{};
    // snprintf cuts a path that is too long and still terminates it, so the record's fixed array
    // cannot overflow.
    std::snprintf(r.path, sizeof(r.path), "%s", path.c_str());
    std::snprintf(r.fileName, sizeof(r.fileName), "%s",
                  std::filesystem::path(path).filename().c_str());
    r.ordinal = r.photoNumber = number;
    return r;
}

DocPtr OpenShippedLayout(const std::string& layout, std::vector<PhotoRecord>& photos)
{
    UtilLayoutList list(nullptr, nullptr, "");
    UtilDocument* raw = nullptr;
    const std::string path = std::string(KESTROVA_SOURCE_DIR) + "/data/Config/KVT/" + layout;
    const int rc = list.CreateDocumentFromFile(&raw, path.c_str(), 0, 0, photos.data(),
                                               static_cast<int>(photos.size()), nullptr);
    // Ownership is taken before the result is checked, so a document handed out despite an error
    // is still destroyed.
    DocPtr doc(raw);
    EXPECT_EQ(rc, 0) << layout;
    if (rc != 0)
        doc.reset();
    return doc;
}

QImage RenderPdfPage(const std::string& pdf, const std::string& prefix, int dpi, int page)
{
    // Equal -f and -l values select a single page, and -singlefile keeps the page number out of
    // the file name, which is why prefix.png can be opened below.
    const std::string command = "pdftoppm -r " + std::to_string(dpi) + " -f " +
                                std::to_string(page) + " -l " + std::to_string(page) +
                                " -png -singlefile '" + pdf + "' '" + prefix + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return QImage(QString::fromStdString(prefix + ".png"));
}

FullDisk::FullDisk(const std::string& folder) : folder_(folder)
{
    std::filesystem::create_directories(folder);
    // On failure mounted_ stays false, and the filler is never written to the real disk.
    if (::mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=256k,mode=0700") != 0)
        return;
    mounted_ = true;
    std::FILE* f = std::fopen((folder + "/filler").c_str(), "wb");
    const std::vector<char> block(4096, 'x');
    // Flushing after each block makes a lack of space show at once instead of staying hidden in
    // the stdio buffer.
    while (f != nullptr && std::fwrite(block.data(), 1, block.size(), f) == block.size() &&
           std::fflush(f) == 0) {
    }
    // What stdio kept back goes out byte by byte, to the last free one.
    while (f != nullptr && std::fputc('x', f) != EOF && std::fflush(f) == 0) {
    }
    if (f != nullptr)
        std::fclose(f);
}

FullDisk::~FullDisk()
{
    if (mounted_)
        ::umount2(folder_.c_str(), MNT_DETACH);
}
