// The file printer's pictures: JPEG encoding on a pool of workers, and the document written with
// the encoded streams in place of the placeholders the PDF engine drew.
//
// The PDF engine (Qt's) draws the page: text with its fonts, lines, fills, clips and where each
// picture goes. It also encodes every image it is given, one after another on the thread that
// completes the document, and a page of photos spends most of its time there. So the engine
// gets a placeholder of a few pixels for each picture, and qpdf, which reads and writes PDF
// objects without touching what they hold, swaps each placeholder's stream for the picture's
// JPEG, encoded meanwhile with libjpeg-turbo on the pool at the quality the engine would have
// used.
#include "platform/FilePrinterPdf.h"

#include <QBuffer>

// Smart pointers of the standard library throughout, not qpdf's old holder type.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/Buffer.hh>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

#include <sys/mman.h>

#include <jpeglib.h>
// After jpeglib.h, which it needs.
#include <jerror.h>

namespace printerinternal
{

struct PdfPictures::Picture {
    std::mutex mutex;
    std::condition_variable ready;
    bool done = false;
    bool ok = false;
    std::atomic<bool> dropped{false};
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> jpeg;
};

namespace
{

std::atomic<bool> g_encodesPictures{true};

// The placeholders are one pixel wide and as many high as their picture's number plus one:
// their size names their picture, which survives whatever the engine does with their pixels.
// Every picture that can be joined becomes a placeholder, so the only images the engine makes
// itself are the few that cannot (a source rectangle outside its picture, one beyond the join
// limit), none of which is one pixel wide in practice; a document where two images carry the
// same placeholder size is refused rather than given the wrong picture.
constexpr int32_t kPlaceholderWidth = 1;
// Pictures a document can take: a placeholder higher than this would cost the engine more.
constexpr size_t kMaxPictures = 65536;

// Workers that encode pictures, one a core. A picture handed over when every worker is busy
// and the queue is full waits for room, so drawing never runs far ahead of the encoding.
class EncodePool
{
  public:
    static EncodePool& Get()
    {
        static EncodePool pool;
        return pool;
    }

    // Runs `task` on a worker, or here when no worker can be had.
    void Submit(std::function<void()> task)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        StartWorkers();
        if (workers_.empty()) {
            lock.unlock();
            task();
            return;
        }
        room_.wait(lock, [&] { return queue_.size() < 2 * workers_.size(); });
        queue_.push_back(std::move(task));
        work_.notify_one();
    }

    ~EncodePool()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        work_.notify_all();
        for (std::thread& t : workers_)
            t.join();
    }

  private:
    EncodePool() = default;

    void StartWorkers()
    {
        if (started_)
            return;
        started_ = true;
        const unsigned cores = std::max(std::thread::hardware_concurrency(), 1u);
        for (unsigned i = 0; i < std::min(cores, 32u); ++i) {
            try {
                workers_.emplace_back([this] { Run(); });
            } catch (const std::system_error&) {
                break;
            }
        }
    }

    void Run()
    {
        for (;;) {
            std::function<void()> task;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                work_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
                if (queue_.empty())
                    return;
                task = std::move(queue_.front());
                queue_.pop_front();
                room_.notify_one();
            }
            task();
        }
    }

    std::mutex mutex_;
    std::condition_variable work_, room_;
    std::deque<std::function<void()>> queue_;
    std::vector<std::thread> workers_;
    bool started_ = false;
    bool stopping_ = false;
};

struct EncodeError {
    jpeg_error_mgr pub;
    std::jmp_buf env;
};

// The stream goes into a vector that grows as the encoder fills it.
struct VectorDestination {
    jpeg_destination_mgr pub;
    std::vector<uint8_t>* out;
};

void InitDestination(j_compress_ptr cinfo)
{
    auto* dest = reinterpret_cast<VectorDestination*>(cinfo->dest);
    dest->pub.next_output_byte = dest->out->data();
    dest->pub.free_in_buffer = dest->out->size();
}

boolean EmptyDestination(j_compress_ptr cinfo)
{
    auto* dest = reinterpret_cast<VectorDestination*>(cinfo->dest);
    const size_t used = dest->out->size();
    bool grown = true;
    try {
        dest->out->resize(used * 2);
    } catch (const std::bad_alloc&) {
        grown = false;
    }
    // Out of the handler before leaving through the library's error exit.
    if (!grown) {
        cinfo->err->msg_code = JERR_OUT_OF_MEMORY;
        cinfo->err->error_exit(reinterpret_cast<j_common_ptr>(cinfo));
    }
    dest->pub.next_output_byte = dest->out->data() + used;
    dest->pub.free_in_buffer = dest->out->size() - used;
    return TRUE;
}

void TermDestination(j_compress_ptr cinfo)
{
    auto* dest = reinterpret_cast<VectorDestination*>(cinfo->dest);
    dest->out->resize(dest->out->size() - dest->pub.free_in_buffer);
}

// Hands the whole huge pages of the rows from *releasedTo up to row `to` back to the system:
// rows the encoder has passed, in memory nobody but it still holds. Whole huge pages only, those
// the picture memory maps a picture's block on: splitting one would have every later picture in
// the block fault it back four kilobytes at a time.
void ReleaseRowsUpTo(const PictureRows& rows, int32_t to, uintptr_t* releasedTo)
{
    constexpr uintptr_t kHuge = uintptr_t(2) << 20;
    if (*releasedTo == 0)
        *releasedTo = (reinterpret_cast<uintptr_t>(rows.base) + kHuge - 1) & ~(kHuge - 1);
    const uintptr_t end =
        reinterpret_cast<uintptr_t>(rows.base + rows.stride * size_t(to)) & ~(kHuge - 1);
    if (end > *releasedTo) {
        madvise(reinterpret_cast<void*>(*releasedTo), end - *releasedTo, MADV_DONTNEED);
        *releasedTo = end;
    }
}

// The encoding itself, with only trivially destructible locals between setjmp and longjmp.
bool EncodeInto(const PictureRows& rows, std::vector<uint8_t>* out)
{
    jpeg_compress_struct cinfo;
    EncodeError err;
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = [](j_common_ptr c) {
        std::longjmp(reinterpret_cast<EncodeError*>(c->err)->env, 1);
    };
    err.pub.output_message = [](j_common_ptr) {};
    VectorDestination dest;
    dest.out = out;
    dest.pub.init_destination = InitDestination;
    dest.pub.empty_output_buffer = EmptyDestination;
    dest.pub.term_destination = TermDestination;
    if (setjmp(err.env)) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    cinfo.dest = &dest.pub;
    cinfo.image_width = static_cast<JDIMENSION>(rows.width);
    cinfo.image_height = static_cast<JDIMENSION>(rows.height);
    cinfo.input_components = rows.bytesPerPixel;
    cinfo.in_color_space = rows.bytesPerPixel == 4 ? JCS_EXT_BGRX : JCS_EXT_BGR;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, kPdfPictureQuality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    JSAMPROW batch[16];
    // Rows the encoder has passed go back as it goes once the rows are its own alone: a picture
    // let go after its encoding then serves the next one without its whole size resident.
    uintptr_t releasedTo = 0;
    while (cinfo.next_scanline < cinfo.image_height) {
        const JDIMENSION first = cinfo.next_scanline;
        if (rows.owner.use_count() == 1)
            ReleaseRowsUpTo(rows, static_cast<int32_t>(first), &releasedTo);
        const JDIMENSION count = std::min<JDIMENSION>(16, cinfo.image_height - first);
        for (JDIMENSION i = 0; i < count; ++i)
            batch[i] = const_cast<JSAMPROW>(rows.base + rows.stride * (first + i));
        jpeg_write_scanlines(&cinfo, batch, count);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

// Collects what the writer sends into blocks of a megabyte before handing them on, so the file
// gets a few large writes rather than one for every PDF token.
class BlockSink : public Pipeline
{
  public:
    explicit BlockSink(const std::function<bool(const char*, size_t)>& write)
        : Pipeline("file printer", nullptr), write_(write)
    {
        block_.reserve(kBlock);
    }
    void write(unsigned char const* data, size_t length) override
    {
        while (length > 0 && ok_) {
            const size_t n = std::min(length, kBlock - block_.size());
            block_.insert(block_.end(), data, data + n);
            data += n;
            length -= n;
            if (block_.size() == kBlock)
                Pass();
        }
    }
    void finish() override { Pass(); }
    bool Ok() const { return ok_; }

  private:
    static constexpr size_t kBlock = size_t(1) << 20;
    void Pass()
    {
        if (ok_ && !block_.empty())
            ok_ = write_(block_.data(), block_.size());
        block_.clear();
    }
    const std::function<bool(const char*, size_t)>& write_;
    std::vector<char> block_;
    bool ok_ = true;
};

} // namespace

bool EncodePictureJpeg(const PictureRows& rows, std::vector<uint8_t>* out)
{
    out->clear();
    if (rows.base == nullptr || rows.width <= 0 || rows.height <= 0 ||
        (rows.bytesPerPixel != 3 && rows.bytesPerPixel != 4) ||
        rows.stride < static_cast<size_t>(rows.width) * static_cast<size_t>(rows.bytesPerPixel))
        return false;
    try {
        // Photos at this quality take about half a byte a pixel; the vector doubles past that.
        out->resize(std::max<size_t>(size_t(64) << 10, static_cast<size_t>(rows.width) *
                                                           static_cast<size_t>(rows.height) / 2));
    } catch (const std::bad_alloc&) {
        return false;
    }
    const bool ok = EncodeInto(rows, out);
    if (!ok)
        out->clear();
    return ok;
}

PdfPictures::PdfPictures() = default;

PdfPictures::~PdfPictures()
{
    for (const std::shared_ptr<Picture>& p : pictures_)
        p->dropped.store(true);
}

QImage PdfPictures::Add(PictureRows rows)
{
    if (pictures_.size() >= kMaxPictures || rows.base == nullptr || rows.width <= 0 ||
        rows.height <= 0)
        return QImage();
    QImage placeholder(kPlaceholderWidth, static_cast<int>(pictures_.size()) + 1,
                       QImage::Format_RGB32);
    if (placeholder.isNull())
        return QImage();
    placeholder.fill(Qt::white);
    auto picture = std::make_shared<Picture>();
    picture->width = rows.width;
    picture->height = rows.height;
    pictures_.push_back(picture);
    auto held = std::make_shared<PictureRows>(std::move(rows));
    EncodePool::Get().Submit([picture, held]() mutable {
        bool ok = false;
        std::vector<uint8_t> jpeg;
        if (!picture->dropped.load())
            ok = EncodePictureJpeg(*held, &jpeg);
        // The rows go as soon as they are encoded, not when the document is written.
        held.reset();
        std::lock_guard<std::mutex> lock(picture->mutex);
        picture->jpeg = std::move(jpeg);
        picture->ok = ok;
        picture->done = true;
        picture->ready.notify_all();
    });
    return placeholder;
}

bool PdfPictures::Write(const QByteArray& pdf,
                        const std::function<bool(const char*, size_t)>& write, std::string* reason)
{
    try {
        QPDF document;
        document.setSuppressWarnings(true);
        document.setAttemptRecovery(false);
        document.processMemoryFile("page document", pdf.constData(),
                                   static_cast<size_t>(pdf.size()));
        std::vector<char> placed(pictures_.size(), 0);
        for (QPDFObjectHandle& object : document.getAllObjects()) {
            if (!object.isStream())
                continue;
            QPDFObjectHandle dict = object.getDict();
            if (!dict.getKey("/Subtype").isNameAndEquals("/Image"))
                continue;
            QPDFObjectHandle w = dict.getKey("/Width"), h = dict.getKey("/Height");
            if (!w.isInteger() || !h.isInteger() || w.getIntValue() != kPlaceholderWidth ||
                h.getIntValue() < 1 || h.getIntValue() > static_cast<long long>(pictures_.size()))
                continue;
            const size_t id = static_cast<size_t>(h.getIntValue() - 1);
            if (placed[id] != 0) {
                *reason = "two of its images could not be told apart";
                return false;
            }
            placed[id] = 1;
            Picture& picture = *pictures_[id];
            {
                std::unique_lock<std::mutex> lock(picture.mutex);
                picture.ready.wait(lock, [&] { return picture.done; });
            }
            if (!picture.ok) {
                *reason = "a picture could not be encoded (no memory for it)";
                return false;
            }
            // The buffer only points at the stream, which the picture keeps until the end.
            object.replaceStreamData(
                std::make_shared<Buffer>(picture.jpeg.data(), picture.jpeg.size()),
                QPDFObjectHandle::newName("/DCTDecode"), QPDFObjectHandle::newNull());
            dict.replaceKey("/Width", QPDFObjectHandle::newInteger(picture.width));
            dict.replaceKey("/Height", QPDFObjectHandle::newInteger(picture.height));
            dict.replaceKey("/ColorSpace", QPDFObjectHandle::newName("/DeviceRGB"));
            dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
            for (const char* key : {"/Decode", "/SMask", "/Mask", "/DecodeParms"})
                dict.removeKey(key);
        }
        BlockSink sink(write);
        QPDFWriter writer(document);
        writer.setOutputPipeline(&sink);
        // Every stream is written as it stands: the engine's compressed ones and the JPEGs.
        writer.setDecodeLevel(qpdf_dl_none);
        writer.setCompressStreams(false);
        writer.write();
        if (!sink.Ok()) {
            *reason = "the file could not be written";
            return false;
        }
        return true;
    } catch (const std::bad_alloc&) {
        *reason = "no memory to write it";
    } catch (const std::exception& e) {
        *reason = std::string("its pages could not be put together: ") + e.what();
    }
    return false;
}

PdfOutput::PdfOutput(QIODevice* file) : file_(file), device_(file)
{
    if (!FilePrinterEncodesPictures())
        return;
    auto buffer = std::make_unique<QBuffer>(&pdf_);
    buffer->open(QIODevice::WriteOnly);
    device_ = buffer.get();
    buffer_ = std::move(buffer);
    pictures_ = std::make_unique<PdfPictures>();
}

PdfOutput::~PdfOutput() = default;

bool PdfOutput::Finish(std::string* reason)
{
    if (!pictures_)
        return true;
    buffer_->close();
    const bool written = pictures_->Write(
        pdf_,
        [this](const char* data, size_t length) {
            return file_->write(data, static_cast<qint64>(length)) == static_cast<qint64>(length);
        },
        reason);
    pictures_.reset();
    pdf_ = QByteArray();
    return written;
}

bool FilePrinterEncodesPictures()
{
    return g_encodesPictures.load();
}

} // namespace printerinternal

void SetFilePrinterEncodesPictures(bool on)
{
    printerinternal::g_encodesPictures.store(on);
}
