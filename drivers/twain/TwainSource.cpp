// The shared strip server and the file source a manifest describes.
#include "TwainSource.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

// Holds a queue of whole images and hands them out strip by strip under the TWAIN rules, and
// builds such queues from a text manifest. FileSource::Enable renders each manifest image, passes
// the list to Queue and lets AnnounceNext post the ready message. The transfer calls then work on
// images_[current_], with served_, strip_, setups_ and doneSent_ tracking that one image under
// mutex_. ReadStrip needs the memory mechanism to have been set first, and after its XFERDONE it
// refuses to go on until EndTransfer or Reset moves the queue.
TW_FIX32 ToFix32(double value)
{
    // Splits a 16.16 fixed-point number: 1.5 becomes 98304, so Whole is 1 and Frac is 32768.
    // Negative values round Whole downwards and Frac still adds to it: -0.5 gives Whole -1 and
    // Frac 32768.
    const long scaled = std::lround(value * 65536.0);
    TW_FIX32 out;
    out.Whole = static_cast<TW_INT16>(scaled >> 16);
    out.Frac = static_cast<TW_UINT16>(scaled & 0xFFFF);
    return out;
}

namespace
{

// The caller receives the handle unlocked. A null return means the allocation failed, which
// GetCapability reports as TWCC_LOWMEMORY.
TW_HANDLE OneValueContainer(uint16_t itemType, uint32_t item)
{
    TW_HANDLE h = TwainAllocHandle(sizeof(TW_ONEVALUE));
    if (h == nullptr)
        return nullptr;
    auto* one = static_cast<TW_ONEVALUE*>(TwainLockHandle(h));
    one->ItemType = itemType;
    one->Item = item;
    TwainUnlockHandle(h);
    return h;
}

} // namespace

// ---- The strip server ----

void TwainSource::Queue(std::vector<QueuedImage> images)
{
    std::lock_guard<std::mutex> lock(mutex_);
    images_ = std::move(images);
    // The counters describe the image at current_, so they restart with the queue. A served_ left
    // from an older image would be used as an offset into the new data.
    current_ = 0;
    served_ = 0;
    strip_ = 0;
    setups_ = 0;
    doneSent_ = false;
}

// Takes mutex_ itself, and std::mutex is not recursive, so a method that already holds the lock
// must test current_ directly.
bool TwainSource::HasImages() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return current_ < images_.size();
}

void TwainSource::OnQueueEmpty()
{
    // post_ is empty before Enable and after Disable, and calling an empty std::function throws.
    if (post_)
        post_(MSG_CLOSEDSREQ);
}

void TwainSource::AnnounceNext()
{
    // HasImages has released the lock by the time post_ runs, so a callback that calls straight
    // back into the source does not deadlock.
    if (HasImages()) {
        if (post_)
            post_(MSG_XFERREADY);
    } else {
        OnQueueEmpty();
    }
}

uint16_t TwainSource::SetCapability(const TW_CAPABILITY& cap, uint16_t* condition)
{
    if (cap.ConType != TWON_ONEVALUE || cap.hContainer == nullptr) {
        *condition = TWCC_BADVALUE;
        return TWRC_FAILURE;
    }
    const auto* one = static_cast<const TW_ONEVALUE*>(TwainLockHandle(cap.hContainer));
    // The item is copied out before the unlock because the pointer is valid only while the handle
    // is locked.
    const int32_t value = TwainOneValueItem(*one);
    TwainUnlockHandle(cap.hContainer);
    switch (cap.Cap) {
    case CAP_XFERCOUNT:
        xferCount_ = value;
        return TWRC_SUCCESS;
    case ICAP_XFERMECH:
        // ReadStrip serves data only under TWSX_MEMORY. With the default TWSX_NATIVE it answers
        // TWCC_SEQERROR.
        if (value != TWSX_MEMORY && value != TWSX_NATIVE) {
            *condition = TWCC_BADVALUE;
            return TWRC_FAILURE;
        }
        xferMech_ = static_cast<uint16_t>(value);
        return TWRC_SUCCESS;
    default:
        *condition = TWCC_BADCAP;
        return TWRC_FAILURE;
    }
}

uint16_t TwainSource::GetCapability(uint16_t msg, TW_CAPABILITY& cap, uint16_t* condition)
{
    (void)msg;
    cap.ConType = TWON_ONEVALUE;
    switch (cap.Cap) {
    case CAP_XFERCOUNT:
        // The cast keeps the low 16 bits, so a count of -1 is stored as 0x0000FFFF with a clear
        // upper half, and reads back as -1 when taken as TWTY_INT16.
        cap.hContainer = OneValueContainer(TWTY_INT16, static_cast<uint16_t>(xferCount_));
        break;
    case ICAP_XFERMECH:
        cap.hContainer = OneValueContainer(TWTY_UINT16, xferMech_);
        break;
    case ICAP_UNITS: {
        // The unit belongs to the current image, so this case needs the queue lock. Past the end
        // of the queue the answer is inches.
        std::lock_guard<std::mutex> lock(mutex_);
        if (current_ < images_.size() && images_[current_].script.failUnits) {
            *condition = TWCC_BADCAP;
            return TWRC_FAILURE;
        }
        const uint16_t units =
            current_ < images_.size() ? images_[current_].script.units : TWUN_INCHES;
        cap.hContainer = OneValueContainer(TWTY_UINT16, units);
        break;
    }
    default:
        *condition = TWCC_BADCAP;
        return TWRC_FAILURE;
    }
    if (cap.hContainer == nullptr) {
        *condition = TWCC_LOWMEMORY;
        return TWRC_FAILURE;
    }
    return TWRC_SUCCESS;
}

uint16_t TwainSource::ImageInfo(TW_IMAGEINFO& info, uint16_t* condition)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (current_ >= images_.size() || images_[current_].script.failInfo) {
        *condition = TWCC_OPERATIONERROR;
        return TWRC_FAILURE;
    }
    info = images_[current_].info;
    return TWRC_SUCCESS;
}

uint16_t TwainSource::ImageLayout(TW_IMAGELAYOUT& layout, uint16_t* condition)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (current_ >= images_.size() || images_[current_].script.failLayout) {
        *condition = TWCC_BADPROTOCOL;
        return TWRC_FAILURE;
    }
    layout = images_[current_].layout;
    return TWRC_SUCCESS;
}

uint16_t TwainSource::SetupMemory(TW_SETUPMEMXFER& setup, uint16_t* condition)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (current_ >= images_.size()) {
        *condition = TWCC_SEQERROR;
        return TWRC_FAILURE;
    }
    const QueuedImage& img = images_[current_];
    // Counted before the test, so a failSetup image passes its first setup and fails from the
    // second one on. EndTransfer, Reset and Queue clear the count.
    ++setups_;
    if (img.script.failSetup && setups_ >= 2) {
        *condition = TWCC_LOWMEMORY;
        return TWRC_FAILURE;
    }
    setup.MinBufSize = img.bytesPerRow;
    // A row can be longer than the preferred size. With 90000 bytes per row and 65536 preferred,
    // the maximum becomes 90000 and so never drops below the minimum.
    setup.MaxBufSize = std::max(img.script.preferred, img.bytesPerRow);
    setup.Preferred = img.script.preferred;
    return TWRC_SUCCESS;
}

uint16_t TwainSource::ReadStrip(TW_IMAGEMEMXFER& xfer, uint16_t* condition)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (current_ >= images_.size() || doneSent_ || xferMech_ != TWSX_MEMORY) {
        *condition = TWCC_SEQERROR;
        return TWRC_FAILURE;
    }
    const QueuedImage& img = images_[current_];
    // Counting comes before the comparisons, so the first strip is number 1 and a script value of
    // 0 never matches. If cancelAt and failAt name the same strip, the cancel wins.
    ++strip_;
    if (img.script.cancelAt == strip_)
        return TWRC_CANCEL;
    if (img.script.failAt == strip_) {
        *condition = TWCC_OPERATIONERROR;
        return TWRC_FAILURE;
    }
    // Widened to 64 bits before multiplying, since rows times bytesPerRow can exceed 32 bits.
    const uint64_t total = static_cast<uint64_t>(img.rows) * img.bytesPerRow;
    // Rounds the buffer down to whole rows: 65536 bytes with 1200 per row hold 54 rows, so 64800
    // bytes are used. A zero row length is kept away from the division.
    const uint32_t perStrip =
        img.bytesPerRow == 0 ? 0 : xfer.Memory.Length / img.bytesPerRow * img.bytesPerRow;
    // A buffer shorter than one row is an error while data remains. Once everything is served it
    // is accepted, because the closing block of an emptyLast image carries no bytes.
    if (xfer.Memory.TheMem == nullptr || (perStrip == 0 && total > served_)) {
        *condition = TWCC_BADVALUE;
        return TWRC_FAILURE;
    }
    // The last strip takes what is left. An image of 480000 bytes read 64800 at a time ends with
    // an eighth strip of 26400 bytes, or 22 rows.
    const uint64_t n = std::min<uint64_t>(perStrip, total - served_);
    if (n > 0)
        std::memcpy(xfer.Memory.TheMem, img.data.data() + served_, static_cast<size_t>(n));
    xfer.Compression = 0;
    xfer.BytesPerRow = img.bytesPerRow;
    xfer.Columns = static_cast<uint32_t>(img.info.ImageWidth);
    xfer.Rows = img.bytesPerRow ? static_cast<uint32_t>(n / img.bytesPerRow) : 0;
    xfer.XOffset = 0;
    // Must be worked out before served_ advances, as it is the row where this strip starts.
    xfer.YOffset = img.bytesPerRow ? static_cast<uint32_t>(served_ / img.bytesPerRow) : 0;
    xfer.BytesWritten = static_cast<uint32_t>(n);
    served_ += n;
    // Normally the strip that reaches the end returns XFERDONE itself. With emptyLast it returns
    // SUCCESS, and the next call finds n at 0 and returns XFERDONE. An image without data is done
    // on its first call either way.
    if (served_ < total || (img.script.emptyLast && n > 0))
        return TWRC_SUCCESS;
    doneSent_ = true;
    return TWRC_XFERDONE;
}

int TwainSource::EndTransfer()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (current_ >= images_.size())
        return 0;
    // Read before current_ moves on, because the images left are compared with the batch just
    // being served.
    const int batch = images_[current_].script.batch;
    ++current_;
    served_ = 0;
    strip_ = 0;
    setups_ = 0;
    doneSent_ = false;
    int left = 0;
    // Stops at the first image of another batch, so only neighbours count. For batches 1, 1, 2, 1,
    // ending the first image gives 1 and ending the second gives 0.
    for (size_t i = current_; i < images_.size() && images_[i].script.batch == batch; ++i)
        ++left;
    return left;
}

void TwainSource::Reset()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (current_ < images_.size()) {
        const int batch = images_[current_].script.batch;
        // Skips the current image and its neighbours of the same batch. Later batches stay queued,
        // so a following AnnounceNext can still offer them.
        while (current_ < images_.size() && images_[current_].script.batch == batch)
            ++current_;
    }
    served_ = 0;
    strip_ = 0;
    setups_ = 0;
    doneSent_ = false;
}

// ---- The file source ----

namespace
{

// Values stay as text here. MakeImage converts them and fills in the defaults for absent keys.
struct ManifestImage {
    std::map<std::string, std::string> keys;
};

struct Manifest {
    std::map<std::string, std::string> source;
    std::vector<ManifestImage> images;
};

std::string Trim(const std::string& s)
{
    // Dropping the carriage return lets manifests with Windows line ends parse the same way.
    const size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos)
        return "";
    const size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

bool ReadManifest(const char* path, Manifest* out)
{
    std::ifstream in(path);
    if (!in)
        return false;
    std::string line;
    // Keys that come before any section header count as source keys.
    std::map<std::string, std::string>* section = &out->source;
    while (std::getline(in, line)) {
        line = Trim(line);
        if (line.empty() || line[0] == ';' || line[0] == '#')
            continue;
        if (line == "[source]") {
            section = &out->source;
        } else if (line == "[image]") {
            out->images.emplace_back();
            // Set again after each emplace_back, since growing the vector may move its elements
            // and leave the old pointer dangling.
            section = &out->images.back().keys;
        } else {
            const size_t eq = line.find('=');
            // The split is at the first equals sign, so "a=b=c" gives the value "b=c". A repeated
            // key in a section overwrites the earlier value.
            if (eq != std::string::npos)
                (*section)[Trim(line.substr(0, eq))] = Trim(line.substr(eq + 1));
        }
    }
    return true;
}

std::string Key(const std::map<std::string, std::string>& keys, const char* name,
                const char* fallback)
{
    auto it = keys.find(name);
    return it == keys.end() ? fallback : it->second;
}

long Number(const std::map<std::string, std::string>& keys, const char* name, long fallback)
{
    auto it = keys.find(name);
    if (it == keys.end())
        return fallback;
    char* end = nullptr;
    const long v = std::strtol(it->second.c_str(), &end, 10);
    // Text after the digits selects the fallback, so "12px" is not read as 12. A key with an empty
    // value gives 0, not the fallback.
    return end && *end == '\0' ? v : fallback;
}

// The test picture: sample c of pixel (x, y) is (x * 7 + y * 3 + c * 50) & 255; 16-bit
// samples are that value times 257; black-and-white pixels are white where (x / 3 + y / 2) is
// odd.
QueuedImage MakeImage(const std::map<std::string, std::string>& k)
{
    QueuedImage img;
    const std::string type = Key(k, "type", "rgb");
    const int width = static_cast<int>(Number(k, "width", 400));
    const int height = static_cast<int>(Number(k, "height", 400));
    int samples = 3;
    int depth = static_cast<int>(Number(k, "depth", type == "bw" ? 1 : 8));
    int16_t pixelType = TWPT_RGB;
    if (type == "gray") {
        pixelType = TWPT_GRAY;
        samples = 1;
    } else if (type == "bw") {
        pixelType = TWPT_BW;
        samples = 1;
        // Black-and-white and palette images fix their depth and ignore a depth key. Gray and RGB
        // keep the manifest's value.
        depth = 1;
    } else if (type == "palette") {
        pixelType = TWPT_PALETTE;
        samples = 1;
        depth = 8;
    }
    const double resolution = static_cast<double>(Number(k, "resolution", 300));
    img.info.XResolution = ToFix32(resolution);
    img.info.YResolution = ToFix32(resolution);
    img.info.ImageWidth = width;
    img.info.ImageLength = height;
    img.info.SamplesPerPixel = static_cast<int16_t>(samples);
    for (int i = 0; i < samples; ++i)
        img.info.BitsPerSample[i] = static_cast<int16_t>(depth);
    img.info.BitsPerPixel = static_cast<int16_t>(samples * depth);
    img.info.Planar = 0;
    img.info.PixelType = pixelType;
    img.info.Compression = 0;

    const std::string frame = Key(k, "frame", "0,0,0,0");
    double f[4] = {0, 0, 0, 0};
    // Fields that do not parse keep their zeros, so "1,2" gives 1, 2, 0, 0.
    std::sscanf(frame.c_str(), "%lf,%lf,%lf,%lf", &f[0], &f[1], &f[2], &f[3]);
    img.layout.Frame = {ToFix32(f[0]), ToFix32(f[1]), ToFix32(f[2]), ToFix32(f[3])};
    img.layout.DocumentNumber = 1;
    img.layout.PageNumber = 1;
    img.layout.FrameNumber = 1;

    // Rounds the row's bits up to whole bytes with no further alignment: 401 one-bit pixels need
    // 51 bytes.
    const uint64_t minRow =
        (static_cast<uint64_t>(std::max(width, 0)) * samples * depth + 7) / 8;
    // The manifest may override the row length. Extra bytes stay zero, and pixels that no longer
    // fit are skipped in the loop below.
    img.bytesPerRow = static_cast<uint32_t>(Number(k, "bytesperrow", static_cast<long>(minRow)));
    img.rows = static_cast<uint32_t>(std::max(height, 0));
    // May differ from ImageLength, which keeps the height. The pixel data and the strips follow
    // rows.
    img.rows = static_cast<uint32_t>(Number(k, "rows", img.rows));
    img.data.assign(static_cast<size_t>(img.bytesPerRow) * img.rows, 0);
    for (uint32_t y = 0; y < img.rows; ++y) {
        uint8_t* row = img.data.data() + static_cast<size_t>(y) * img.bytesPerRow;
        for (int x = 0; x < width; ++x) {
            if (depth == 1) {
                // The leftmost pixel is the top bit of its byte: x = 10 sets 0x20 in byte 1. The
                // second test keeps the write inside a shortened row.
                if (((x / 3 + static_cast<int>(y) / 2) & 1) && static_cast<uint64_t>(x / 8) < img.bytesPerRow)
                    row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
                continue;
            }
            for (int c = 0; c < samples; ++c) {
                const uint8_t v = static_cast<uint8_t>((x * 7 + static_cast<int>(y) * 3 + c * 50) & 255);
                // Byte offset of an interleaved sample: for x = 2, c = 1, three samples and 16
                // bits it is 7 * 2 = 14.
                const size_t at = static_cast<size_t>(x * samples + c) * (depth / 8);
                if (at + depth / 8 > img.bytesPerRow)
                    continue;
                if (depth == 16) {
                    const uint16_t w = static_cast<uint16_t>(v * 257);
                    row[at] = static_cast<uint8_t>(w);
                    row[at + 1] = static_cast<uint8_t>(w >> 8);
                } else {
                    row[at] = v;
                }
            }
        }
    }

    ImageScript& s = img.script;
    s.preferred = static_cast<uint32_t>(Number(k, "preferred", 65536));
    s.emptyLast = Key(k, "last", "data") == "empty";
    // A default of 0 leaves the cancel and failure scripts off, as strips count from 1.
    s.cancelAt = static_cast<int>(Number(k, "cancel_at", 0));
    s.failAt = static_cast<int>(Number(k, "fail_at", 0));
    s.failInfo = Key(k, "info", "") == "fail";
    s.failLayout = Key(k, "layout", "") == "fail";
    s.failSetup = Key(k, "setup", "") == "fail";
    const std::string units = Key(k, "units", "inches");
    s.failUnits = units == "fail";
    // Unknown words fall back to inches.
    s.units = units == "cm" ? TWUN_CENTIMETERS : units == "pixels" ? TWUN_PIXELS : TWUN_INCHES;
    // Without batch keys the images all share batch 1, so one ready message covers them.
    s.batch = static_cast<int>(Number(k, "batch", 1));
    return img;
}

class FileSource : public TwainSource
{
  public:
    // Keeps its own copy of the manifest, so it does not depend on the caller's object.
    FileSource(const Manifest& manifest, const char* name) : manifest_(manifest)
    {
        identity.Version.MajorNum = 1;
        identity.ProtocolMajor = 1;
        identity.ProtocolMinor = 9;
        identity.SupportedGroups = DG_SUPPORTED;
        std::snprintf(identity.Manufacturer, 34, "Kestrova");
        std::snprintf(identity.ProductFamily, 34, "Test sources");
        std::snprintf(identity.ProductName, 34, "%s", name);
    }
    bool Open(uint16_t*) override { return true; }
    void Close() override {}
    bool Enable(const TW_USERINTERFACE&, SourcePost post, uint16_t*) override
    {
        // Has to be stored before AnnounceNext, which posts nothing while post_ is empty.
        post_ = std::move(post);
        // The images are rendered anew on each Enable, so enabling again starts from the first
        // one.
        std::vector<QueuedImage> images;
        for (const ManifestImage& m : manifest_.images)
            images.push_back(MakeImage(m.keys));
        Queue(std::move(images));
        AnnounceNext();
        return true;
    }
    // Ends the messages only; the queue and its position stay until the next Enable replaces them.
    void Disable() override { post_ = nullptr; }

    uint16_t SetCapability(const TW_CAPABILITY& cap, uint16_t* condition) override
    {
        if (cap.Cap == CAP_XFERCOUNT) {
            const std::string answer = Key(manifest_.source, "xfercount", "success");
            if (answer == "failure") {
                *condition = static_cast<uint16_t>(Number(manifest_.source, "status", TWCC_BADCAP));
                return TWRC_FAILURE;
            }
            if (answer == "checkstatus") {
                // The count becomes 1 whatever was requested, and CHECKSTATUS tells the program to
                // read the value back. The container is not looked at on this path.
                xferCount_ = 1;
                return TWRC_CHECKSTATUS;
            }
        }
        if (cap.Cap == ICAP_XFERMECH && Key(manifest_.source, "xfermech", "accept") == "refuse") {
            *condition = TWCC_BADVALUE;
            return TWRC_FAILURE;
        }
        // Requests without a scripted answer get the shared checks and storage.
        return TwainSource::SetCapability(cap, condition);
    }

  private:
    Manifest manifest_;
};

} // namespace

std::vector<std::unique_ptr<TwainSource>> MakeFileSources(const char* manifestPath)
{
    std::vector<std::unique_ptr<TwainSource>> out;
    Manifest manifest;
    // A null or empty path quietly gives no sources, while a path that cannot be opened also
    // prints a message.
    if (manifestPath == nullptr || *manifestPath == '\0' || !ReadManifest(manifestPath, &manifest)) {
        if (manifestPath != nullptr && *manifestPath != '\0')
            std::fprintf(stderr, "twain32: cannot read the file-source manifest %s\n", manifestPath);
        return out;
    }
    out.push_back(std::make_unique<FileSource>(manifest, "File Test Source"));
    // A nonzero wia key offers a second source with the same images and scripted answers under
    // another product name.
    if (Number(manifest.source, "wia", 0) != 0)
        out.push_back(std::make_unique<FileSource>(manifest, "WIA Test Camera"));
    return out;
}
