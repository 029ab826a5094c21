// A source per SANE device. Its dialog offers the device's modes, resolution and scan area;
// a scan reads the whole image on a worker thread (so an unknown height, three-pass frames and
// the blocking reads stay off the user-interface thread), and only then announces the
// transfer. KESTROVA_TWAIN_AUTOSCAN (SANE option=value pairs) scans at once without a dialog.
#include <sane/sane.h>
#include <sane/saneopts.h>

#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <thread>

#include "TwainSource.h"

namespace
{

// The transfer buffer the program gives every strip (128 KB).
constexpr uint32_t kPreferredStripBytes = 131072;

// True from a successful sane_init until the library is unloaded; ExitSaneAtUnload uses it to know
// whether there is anything to shut down.
bool g_saneUp = false;

// Starts SANE on first use. A failed start leaves the flag false, so the next call tries again.
bool SaneUp()
{
    if (!g_saneUp) {
        SANE_Int version = 0;
        g_saneUp = sane_init(&version, nullptr) == SANE_STATUS_GOOD;
    }
    return g_saneUp;
}

// Looks an option up by name and returns its index, or -1 with out untouched. Counting starts at 1
// because option 0 of a SANE device holds the number of options. The descriptor belongs to SANE:
// it must not be freed, nor used after the device is closed.
int FindOption(SANE_Handle h, const char* name, const SANE_Option_Descriptor** out)
{
    for (SANE_Int i = 1;; ++i) {
        const SANE_Option_Descriptor* d = sane_get_option_descriptor(h, i);
        if (d == nullptr)
            return -1;
        // Options may come without a name, and strcmp must not see a null pointer.
        if (d->name != nullptr && std::strcmp(d->name, name) == 0) {
            if (out)
                *out = d;
            return i;
        }
    }
}

// Converts the text to the type the option declares, so the dialog and the autoscan pairs can
// share one path. False means the option is absent, not settable or inactive at the moment, of an
// unhandled type, or refused by the device.
bool SetOption(SANE_Handle h, const std::string& name, const std::string& value)
{
    const SANE_Option_Descriptor* d = nullptr;
    const int i = FindOption(h, name.c_str(), &d);
    if (i < 0 || !SANE_OPTION_IS_SETTABLE(d->cap) || !SANE_OPTION_IS_ACTIVE(d->cap))
        return false;
    SANE_Int info = 0;
    switch (d->type) {
    case SANE_TYPE_BOOL: {
        // Any other word, such as "on", switches the option off.
        SANE_Bool b = (value == "yes" || value == "1" || value == "true") ? SANE_TRUE : SANE_FALSE;
        return sane_control_option(h, i, SANE_ACTION_SET_VALUE, &b, &info) == SANE_STATUS_GOOD;
    }
    case SANE_TYPE_INT: {
        // Numeric options may also be arrays. Only one word is handed over here, so an option that
        // expects more would make the device read past it.
        if (d->size != sizeof(SANE_Word))
            return false;
        SANE_Int v = static_cast<SANE_Int>(std::strtol(value.c_str(), nullptr, 10));
        return sane_control_option(h, i, SANE_ACTION_SET_VALUE, &v, &info) == SANE_STATUS_GOOD;
    }
    case SANE_TYPE_FIXED: {
        if (d->size != sizeof(SANE_Word))
            return false;
        // Fixed options hold 16 fraction bits: "25.5" becomes 25.5 * 65536 = 1671168.
        SANE_Fixed v = SANE_FIX(std::strtod(value.c_str(), nullptr));
        return sane_control_option(h, i, SANE_ACTION_SET_VALUE, &v, &info) == SANE_STATUS_GOOD;
    }
    case SANE_TYPE_STRING: {
        // SANE takes a string option in a buffer of the option's declared size, so one is made
        // that long and padded with zeros. A longer value is cut to fit with its terminator.
        std::vector<char> buf(static_cast<size_t>(std::max<SANE_Int>(d->size, 1)), '\0');
        std::snprintf(buf.data(), buf.size(), "%s", value.c_str());
        return sane_control_option(h, i, SANE_ACTION_SET_VALUE, buf.data(), &info) ==
               SANE_STATUS_GOOD;
    }
    default:
        return false;
    }
}

// Devices often start at a preview resolution (SANE's test scanner at 50 dpi), whose scans are
// too small to be taken as photos. A source starts at the print resolution, or the nearest the
// device offers above it (its highest below it when it has none); a higher one is kept.
constexpr double kPrintableDpi = 300;

// Called once after opening, before the dialog reads the values it shows. It changes nothing when
// the option cannot be set or is not a single number.
void ChoosePrintableResolution(SANE_Handle h)
{
    const SANE_Option_Descriptor* d = nullptr;
    const int i = FindOption(h, SANE_NAME_SCAN_RESOLUTION, &d);
    if (i < 0 || d->size != sizeof(SANE_Word) || !SANE_OPTION_IS_SETTABLE(d->cap) ||
        !SANE_OPTION_IS_ACTIVE(d->cap) || (d->type != SANE_TYPE_INT && d->type != SANE_TYPE_FIXED))
        return;
    // Compares in dpi whatever the option's type, while the raw words are kept for setting.
    const auto value = [d](SANE_Word w) {
        return d->type == SANE_TYPE_FIXED ? SANE_UNFIX(w) : double(w);
    };
    SANE_Word now = 0;
    if (sane_control_option(h, i, SANE_ACTION_GET_VALUE, &now, nullptr) != SANE_STATUS_GOOD ||
        value(now) >= kPrintableDpi)
        return;
    std::vector<SANE_Word> offered;
    if (d->constraint_type == SANE_CONSTRAINT_WORD_LIST) {
        // The first word of a SANE word list is the number of values that follow it.
        for (SANE_Int k = 1; k <= d->constraint.word_list[0]; ++k)
            offered.push_back(d->constraint.word_list[k]);
    } else if (d->constraint_type == SANE_CONSTRAINT_RANGE) {
        const SANE_Range* r = d->constraint.range;
        SANE_Word want =
            d->type == SANE_TYPE_FIXED ? SANE_FIX(kPrintableDpi) : SANE_Word(kPrintableDpi);
        // Rounds up to the next step counted from the minimum. With minimum 50 and step 100, 300
        // becomes 50 + (250 + 99) / 100 * 100 = 350, using integer division.
        if (r->quant > 0 && want > r->min)
            want = r->min + (want - r->min + r->quant - 1) / r->quant * r->quant;
        // A device whose maximum is below the wish gives that maximum.
        offered.push_back(std::clamp(want, r->min, r->max));
    } else {
        // Without a constraint the print resolution itself is tried.
        offered.push_back(d->type == SANE_TYPE_FIXED ? SANE_FIX(kPrintableDpi)
                                                     : SANE_Word(kPrintableDpi));
    }
    SANE_Word best = now;
    for (const SANE_Word w : offered) {
        const bool enough = value(w) >= kPrintableDpi;
        const bool bestEnough = value(best) >= kPrintableDpi;
        // A value that is enough beats one that is not; among enough ones the lowest wins, among
        // the others the highest. From 75 with 75, 150, 600 and 1200 offered, best moves to 150,
        // then 600, and stays there.
        if ((enough && (!bestEnough || value(w) < value(best))) ||
            (!enough && !bestEnough && value(w) > value(best)))
            best = w;
    }
    if (best == now)
        return;
    SANE_Int info = 0;
    // The result is not checked: a device that refuses simply keeps its own resolution.
    sane_control_option(h, i, SANE_ACTION_SET_VALUE, &best, &info);
}

// A single-word number option as a double (fixed options unscaled); false when absent.
bool NumberOption(SANE_Handle h, const char* name, double* out)
{
    // Whenever this returns false, out is left alone, so callers load it with a fallback first and
    // may ignore the result.
    const SANE_Option_Descriptor* d = nullptr;
    const int i = FindOption(h, name, &d);
    if (i < 0 || d->size != sizeof(SANE_Word) || !SANE_OPTION_IS_ACTIVE(d->cap))
        return false;
    SANE_Word w = 0;
    if (sane_control_option(h, i, SANE_ACTION_GET_VALUE, &w, nullptr) != SANE_STATUS_GOOD)
        return false;
    *out = d->type == SANE_TYPE_FIXED ? SANE_UNFIX(w) : static_cast<double>(w);
    return true;
}

// An absent, non-string or unreadable option gives an empty string, which callers treat as nothing
// being set.
std::string StringOption(SANE_Handle h, const char* name)
{
    const SANE_Option_Descriptor* d = nullptr;
    const int i = FindOption(h, name, &d);
    if (i < 0 || d->type != SANE_TYPE_STRING || d->size <= 0)
        return "";
    // The extra zero byte ends the text even if the device fills its whole size.
    std::vector<char> buf(static_cast<size_t>(d->size) + 1, '\0');
    if (sane_control_option(h, i, SANE_ACTION_GET_VALUE, buf.data(), nullptr) != SANE_STATUS_GOOD)
        return "";
    return buf.data();
}

// The data that follows one sane_start. A page is usually one frame, or three when the device
// sends each colour in its own pass.
struct Frame {
    SANE_Parameters params{};
    std::vector<uint8_t> data;
};

// Reads one frame whole; lines may be unknown (-1), so the data decides the height.
SANE_Status ReadFrame(SANE_Handle h, Frame* frame, const std::atomic<bool>& stop)
{
    SANE_Status st = sane_get_parameters(h, &frame->params);
    if (st != SANE_STATUS_GOOD)
        return st;
    // Read straight into the frame, which starts at the size the device announces (when it
    // knows its height; never more than a large scan, whatever a driver claims) and grows
    // when the data runs past it. Memory that cannot be had ends the scan, not the program.
    const SANE_Parameters& p = frame->params;
    // 512 shifted left by 20 is 536870912 bytes, or 512 MB. It limits only the first allocation; a
    // frame that really is larger still grows beyond it.
    constexpr size_t kLargestAnnounced = size_t(512) << 20;
    // An unknown height (-1) gives 0 here, and the buffer then starts at one chunk.
    const size_t announced =
        p.lines > 0 && p.bytes_per_line > 0
            ? std::min(static_cast<size_t>(p.lines) * static_cast<size_t>(p.bytes_per_line),
                       kLargestAnnounced)
            : 0;
    constexpr size_t kChunk = 65536;
    std::vector<uint8_t>& data = frame->data;
    // Turns a failed allocation into a status. ReadFrame runs on the worker thread, where an
    // exception that escapes would end the whole program.
    const auto grow = [&data](size_t bytes) {
        try {
            data.resize(bytes);
            return true;
        } catch (const std::exception&) {
            return false;
        }
    };
    if (!grow(std::max(announced, kChunk)))
        return SANE_STATUS_NO_MEM;
    size_t filled = 0;
    for (;;) {
        // Disable sets the flag from the other thread; it is looked at before each read, so a stop
        // takes effect at the next chunk.
        if (stop)
            return SANE_STATUS_CANCELLED;
        // Each read may deliver a full chunk, so that much room must be free. Doubling keeps the
        // number of copies low: with 65536 bytes held and 1000 filled, the buffer grows to 131072.
        // The read address is formed afterwards because growing can move the data.
        if (data.size() - filled < kChunk && !grow(std::max(data.size() * 2, filled + kChunk)))
            return SANE_STATUS_NO_MEM;
        SANE_Int len = 0;
        st = sane_read(h, data.data() + filled, static_cast<SANE_Int>(kChunk), &len);
        // The end of a frame is reported as a status of its own and is the only regular way out of
        // the loop.
        if (st == SANE_STATUS_EOF)
            break;
        if (st != SANE_STATUS_GOOD)
            return st;
        // A read may return fewer bytes than asked for, so only what arrived is counted.
        filled += static_cast<size_t>(std::max<SANE_Int>(len, 0));
    }
    // Cuts off the unused room; BuildImage works out the number of rows from this size.
    data.resize(filled);
    // sane_get_parameters after the read gives the final size of a hand-held scan.
    SANE_Parameters after{};
    if (sane_get_parameters(h, &after) == SANE_STATUS_GOOD && after.bytes_per_line > 0)
        frame->params.bytes_per_line = after.bytes_per_line;
    return SANE_STATUS_GOOD;
}

// The frames of one page as one image: 1-bit grey inverted to 0 = black, three-pass frames
// interleaved. False when the frames cannot be put together.
bool BuildImage(std::vector<Frame>& frames, QueuedImage* img)
{
    if (frames.empty())
        return false;
    // The first frame's parameters speak for the page; the three-pass branch checks that the
    // others match.
    const SANE_Parameters& p = frames[0].params;
    const int depth = p.depth;
    const int width = p.pixels_per_line;
    // A positive line length is needed because the row counts below divide by it.
    if (width <= 0 || p.bytes_per_line <= 0 || (depth != 1 && depth != 8 && depth != 16))
        return false;
    const size_t bpl = static_cast<size_t>(p.bytes_per_line);
    int samples = 1;
    if (p.format == SANE_FRAME_GRAY && frames.size() == 1) {
        img->bytesPerRow = static_cast<uint32_t>(bpl);
        // Only whole lines count: 1000 bytes at 300 per line make 3 rows, and the resize below
        // drops the last 100 bytes. The count has to be taken before the data is moved out of the
        // frame.
        img->rows = static_cast<uint32_t>(frames[0].data.size() / bpl);
        img->data = std::move(frames[0].data);
        img->data.resize(img->rows * bpl);
        if (depth == 1)
            for (uint8_t& b : img->data)
                b = static_cast<uint8_t>(~b);
    } else if (p.format == SANE_FRAME_RGB && frames.size() == 1) {
        samples = 3;
        img->bytesPerRow = static_cast<uint32_t>(bpl);
        img->rows = static_cast<uint32_t>(frames[0].data.size() / bpl);
        img->data = std::move(frames[0].data);
        img->data.resize(img->rows * bpl);
    } else {
        // Three passes, one colour each, in whatever order the device sends them.
        if (frames.size() != 3 || depth == 1)
            return false;
        samples = 3;
        const size_t sampleBytes = static_cast<size_t>(depth / 8);
        const uint8_t* planes[3] = {nullptr, nullptr, nullptr};
        // Starts at the largest value so that the shortest of the three passes decides the height,
        // and no plane is read past its end.
        size_t rows = SIZE_MAX;
        for (const Frame& f : frames) {
            const int c = f.params.format == SANE_FRAME_RED     ? 0
                          : f.params.format == SANE_FRAME_GREEN ? 1
                          : f.params.format == SANE_FRAME_BLUE  ? 2
                                                                : -1;
            // The copy below uses one width and one line length for all three planes, so a pass
            // that differs cannot be used.
            if (c < 0 || f.params.pixels_per_line != width ||
                static_cast<size_t>(f.params.bytes_per_line) != bpl)
                return false;
            planes[c] = f.data.data();
            rows = std::min(rows, f.data.size() / bpl);
        }
        // Three frames can still miss a colour: red, red, blue leaves the green plane null.
        if (!planes[0] || !planes[1] || !planes[2])
            return false;
        // The new rows are packed without padding, whatever the device's line length: 100 pixels
        // take 300 bytes at 8 bits and 600 at 16.
        img->bytesPerRow = static_cast<uint32_t>(static_cast<size_t>(width) * 3 * sampleBytes);
        img->rows = static_cast<uint32_t>(rows);
        img->data.assign(static_cast<size_t>(img->bytesPerRow) * rows, 0);
        // Each sample goes to its pixel's place in the mixed row. At 8 bits, green (c = 1) of
        // pixel 2 moves from byte 2 of its plane's line to byte 2 * 3 + 1 = 7.
        for (size_t y = 0; y < rows; ++y)
            for (int x = 0; x < width; ++x)
                for (int c = 0; c < 3; ++c)
                    std::memcpy(img->data.data() + y * img->bytesPerRow +
                                    (static_cast<size_t>(x) * 3 + c) * sampleBytes,
                                planes[c] + y * bpl + static_cast<size_t>(x) * sampleBytes,
                                sampleBytes);
    }
    // Describes the finished image rather than the device's frames, so three passes appear as one
    // RGB image of 3 * 8 = 24 bits. The resolution is added by Scan.
    TW_IMAGEINFO& info = img->info;
    info.ImageWidth = width;
    info.ImageLength = static_cast<int32_t>(img->rows);
    info.SamplesPerPixel = static_cast<int16_t>(samples);
    for (int i = 0; i < samples; ++i)
        info.BitsPerSample[i] = static_cast<int16_t>(depth);
    info.BitsPerPixel = static_cast<int16_t>(samples * depth);
    info.Planar = 0;
    info.PixelType = samples == 3 ? TWPT_RGB : depth == 1 ? TWPT_BW : TWPT_GRAY;
    info.Compression = 0;
    return true;
}

// The dialog and the source refer to each other, so the dialog is declared first and its methods
// are defined after the source.
class SaneSource;

// The source's own dialog: mode, resolution and area, Scan and Close.
class OptionsDialog : public QDialog
{
  public:
    OptionsDialog(SaneSource* source, SANE_Handle handle, const char* title);
    void SetBusy(bool busy, const QString& status);
    // The settings shown, as name and value texts in the form SetOption takes.
    std::vector<std::pair<std::string, std::string>> Choices() const;

  protected:
    void closeEvent(QCloseEvent* e) override;

  private:
    void AddNumber(QFormLayout* form, const char* option, const char* label);
    // Not owned. The source deletes the dialog in Disable, before it closes the device, so this
    // pointer and the handle below outlive the dialog.
    SaneSource* source_;
    SANE_Handle handle_;
    // Stays null, like depth_, when the device offers no such list; Choices then leaves the option
    // out.
    QComboBox* mode_ = nullptr;
    QComboBox* depth_ = nullptr;
    // Option names with their boxes, in the order of the form. The boxes belong to the dialog as
    // their Qt parent.
    std::vector<std::pair<std::string, QDoubleSpinBox*>> numbers_;
    QPushButton* scan_ = nullptr;
    QPushButton* close_ = nullptr;
    QLabel* status_ = nullptr;
};

// Runs one device through Open, Enable, Disable and Close. Between Enable and Disable a worker
// thread may use handle_, post_ and dialog_, so these are released only after the worker has been
// joined. Finished pages are queued before the program is told of them, and requests to close go
// to the program through post_.
class SaneSource : public TwainSource
{
  public:
    // Copies what it needs from the device entry, which belongs to SANE's list. The device itself
    // is not touched until Open.
    SaneSource(const SANE_Device* device) : deviceName_(device->name ? device->name : "")
    {
        identity.Version.MajorNum = 1;
        identity.ProtocolMajor = 1;
        identity.ProtocolMinor = 9;
        identity.SupportedGroups = DG_SUPPORTED;
        // The identity texts are written with a limit of 34 bytes, terminator included; longer
        // names are cut.
        std::snprintf(identity.Manufacturer, 34, "%s", device->vendor ? device->vendor : "");
        std::snprintf(identity.ProductFamily, 34, "%s", device->type ? device->type : "scanner");
        std::string model = device->model ? device->model : deviceName_;
        // A name that starts like the refused kind of source would never be offered.
        if (model.compare(0, 3, "WIA") == 0)
            model = "SANE " + model;
        std::snprintf(identity.ProductName, 34, "%s (%s)", model.c_str(), deviceName_.c_str());
        // 33 characters fill the field, so the text may have lost its end, and with it the device
        // name that tells two scanners of one model apart. The device name is then used alone.
        if (std::strlen(identity.ProductName) >= 33)
            std::snprintf(identity.ProductName, 34, "%s", deviceName_.c_str());
    }
    // The worker must be joined before its std::thread member is destroyed, or the program would
    // be terminated; Close sees to that through Disable.
    ~SaneSource() override { Close(); }

    bool Open(uint16_t* condition) override
    {
        // A second Open keeps the device that is already open.
        if (handle_ != nullptr)
            return true;
        const SANE_Status st = sane_open(deviceName_.c_str(), &handle_);
        if (st != SANE_STATUS_GOOD) {
            // The other methods take a non-null handle as an open device, so a failed open must
            // leave null.
            handle_ = nullptr;
            *condition = SaneLikeCondition(st);
            return false;
        }
        ChoosePrintableResolution(handle_);
        return true;
    }

    void Close() override
    {
        // Must come first: the worker may still be reading from the device that is closed next.
        Disable();
        if (handle_ != nullptr)
            sane_close(handle_);
        handle_ = nullptr;
    }

    // Needs an open device, else it reports a sequence error. True means only that the dialog is
    // up or the scan has begun; how the scan ends is told later through post.
    bool Enable(const TW_USERINTERFACE&, SourcePost post, uint16_t* condition) override
    {
        if (handle_ == nullptr) {
            *condition = TWCC_SEQERROR;
            return false;
        }
        // Set before any scan can start, because the worker posts through it.
        post_ = std::move(post);
        Queue({});
        if (const char* autoscan = std::getenv("KESTROVA_TWAIN_AUTOSCAN")) {
            autoscan_ = true;
            std::vector<std::pair<std::string, std::string>> pairs;
            // Pairs are separated by ';' when there is one (values may then hold blanks),
            // else by blanks.
            std::string text = autoscan;
            // "mode=Color resolution=300" is split at the blank, while "source=ADF
            // Front;resolution=300" is split at the semicolon and keeps the blank in its value.
            const char separator = text.find(';') != std::string::npos ? ';' : ' ';
            std::istringstream in(text);
            std::string pair;
            while (std::getline(in, pair, separator)) {
                const size_t eq = pair.find('=');
                // Pieces without a name and an equals sign are skipped, such as the empty ones
                // between doubled blanks. Only the first equals sign divides, so a value may
                // contain others.
                if (eq != std::string::npos && eq > 0)
                    pairs.emplace_back(pair.substr(0, eq), pair.substr(eq + 1));
            }
            StartScan(pairs);
            return true;
        }
        autoscan_ = false;
        dialog_ = new OptionsDialog(this, handle_, identity.ProductName);
        dialog_->show();
        return true;
    }

    void Disable() override
    {
        // The order matters here: raise the flag, cancel the device, join the worker, and only
        // then drop the things it uses. With the flag up first, a read that is broken off finds it
        // set and Scan ends without posting.
        stop_ = true;
        // Makes a blocking sane_read return, so that the join below does not wait for the rest of
        // the page.
        if (handle_ != nullptr && worker_.joinable())
            sane_cancel(handle_);
        if (worker_.joinable())
            worker_.join();
        // Lowered only after the join, or the worker might never see it; the next scan needs it
        // down.
        stop_ = false;
        // The dialog may already be gone, in which case the QPointer reads as null.
        if (dialog_ != nullptr)
            delete dialog_.data();
        dialog_ = nullptr;
        post_ = nullptr;
    }

    uint16_t SetCapability(const TW_CAPABILITY& cap, uint16_t* condition) override
    {
        return TwainSource::SetCapability(cap, condition);
    }

    // The dialog's Scan: the options chosen, then the whole scan on the worker.
    void StartScan(const std::vector<std::pair<std::string, std::string>>& options)
    {
        // Assigning to a thread that is still joinable ends the program, so an earlier scan is
        // joined even if it finished long ago. This also keeps options from being changed during a
        // scan.
        if (worker_.joinable())
            worker_.join();
        // Options are set in the given order. One that is refused is reported, and the scan goes
        // on with the device's own value.
        for (const auto& [name, value] : options)
            if (!SetOption(handle_, name, value))
                std::fprintf(stderr, "twain32: option %s=%s not taken\n", name.c_str(),
                             value.c_str());
        // The thread works on this object, which therefore has to live until Disable has joined
        // it.
        worker_ = std::thread([this] { Scan(); });
    }

    // The dialog's Close or its window closing: the program is asked to close the source.
    void RequestClose()
    {
        // The source does not close itself. After Disable post_ is empty, and a late request does
        // nothing.
        if (post_)
            post_(MSG_CLOSEDSREQ);
    }

  protected:
    void OnQueueEmpty() override
    {
        // An automatic scan has no dialog from which to start another one, so the program is asked
        // to close the source; with a dialog, Scan is made available again.
        if (autoscan_ || dialog_ == nullptr) {
            if (post_)
                post_(MSG_CLOSEDSREQ);
        } else {
            dialog_->SetBusy(false, "Scanned.");
        }
    }

  private:
    // Runs on the worker thread. Pages are gathered in a local list and handed over together at
    // the end, so the program never sees a scan half done.
    void Scan()
    {
        std::vector<QueuedImage> pages;
        SANE_Status failure = SANE_STATUS_GOOD;
        // The only sign of a feeder is the text of the "source" option: "ADF Front" means many
        // pages, "Flatbed" or a missing option means one. The comparison is case-sensitive.
        const bool feeder = StringOption(handle_, "source").find("Feeder") != std::string::npos ||
                            StringOption(handle_, "source").find("ADF") != std::string::npos;
        for (int page = 0;; ++page) {
            SANE_Status st = sane_start(handle_);
            // An empty feeder is the normal end after the first page; before it, the same status
            // is a failure.
            if (page > 0 && st == SANE_STATUS_NO_DOCS)
                break;
            if (st != SANE_STATUS_GOOD) {
                failure = st;
                break;
            }
            std::vector<Frame> frames;
            for (;;) {
                frames.emplace_back();
                st = ReadFrame(handle_, &frames.back(), stop_);
                // A three-pass device leaves last_frame unset on the first two colours, and each
                // further pass needs its own sane_start.
                if (st != SANE_STATUS_GOOD || frames.back().params.last_frame)
                    break;
                st = sane_start(handle_);
                if (st != SANE_STATUS_GOOD)
                    break;
            }
            if (st != SANE_STATUS_GOOD) {
                failure = st;
                break;
            }
            QueuedImage img;
            if (!BuildImage(frames, &img)) {
                failure = SANE_STATUS_UNSUPPORTED;
                break;
            }
            // Used when the device has no readable resolution. The one value serves both
            // directions.
            double dpi = 75;
            NumberOption(handle_, SANE_NAME_SCAN_RESOLUTION, &dpi);
            img.info.XResolution = ToFix32(dpi);
            img.info.YResolution = ToFix32(dpi);
            double tl[4] = {0, 0, 0, 0};
            NumberOption(handle_, SANE_NAME_SCAN_TL_X, &tl[0]);
            NumberOption(handle_, SANE_NAME_SCAN_TL_Y, &tl[1]);
            NumberOption(handle_, SANE_NAME_SCAN_BR_X, &tl[2]);
            NumberOption(handle_, SANE_NAME_SCAN_BR_Y, &tl[3]);
            // The device's area is taken in millimetres and stored in inches, in the order left,
            // top, right, bottom: 215.9 / 25.4 = 8.5.
            img.layout.Frame = {ToFix32(tl[0] / 25.4), ToFix32(tl[1] / 25.4), ToFix32(tl[2] / 25.4),
                                ToFix32(tl[3] / 25.4)};
            img.layout.DocumentNumber = static_cast<uint32_t>(page + 1);
            img.layout.PageNumber = static_cast<uint32_t>(page + 1);
            img.layout.FrameNumber = 1;
            // Strips as large as the program's transfer buffer: every strip it stores is
            // flushed to the disk, so fewer strips cost less.
            const uint32_t row = std::max<uint32_t>(img.bytesPerRow, 1);
            // The largest whole number of rows that fits: at 7650 bytes a row, 131072 / 7650 = 17
            // rows, or 130050 bytes. A row larger than the buffer gives 0 there, and the strip is
            // then one row.
            img.script.preferred = std::max<uint32_t>(row, kPreferredStripBytes / row * row);
            img.script.units = TWUN_INCHES;
            pages.push_back(std::move(img));
            // A flatbed would scan the same original again and again, as it never runs out of
            // paper.
            if (!feeder)
                break;
        }
        // SANE wants this after a finished scan as well as a failed one; it returns the device to
        // idle so that options can be set and a new scan started.
        sane_cancel(handle_);
        // Disable is waiting in its join, so the pages are dropped and nothing is posted.
        if (stop_)
            return;
        // Only a scan without any page counts as failed. If a later page goes wrong, the pages
        // before it are still delivered.
        if (pages.empty()) {
            std::fprintf(stderr, "twain32: scan failed: %s\n", sane_strstatus(failure));
            if (autoscan_) {
                if (post_)
                    post_(MSG_CLOSEDSREQ);
            } else if (dialog_ != nullptr) {
                QPointer<OptionsDialog> d = dialog_;
                const QString text = QString("Scan failed: %1").arg(sane_strstatus(failure));
                // Widgets may be touched only on the user-interface thread, so the message is
                // queued to the dialog's thread. The dialog can be deleted before the call runs,
                // which is why the QPointer is tested again inside.
                QMetaObject::invokeMethod(
                    d.data(),
                    [d, text] {
                        if (d)
                            d->SetBusy(false, text);
                    },
                    Qt::QueuedConnection);
            }
            return;
        }
        // Queued before the message goes out, because the program may ask for the first image as
        // soon as it hears of it.
        Queue(std::move(pages));
        if (post_)
            post_(MSG_XFERREADY);
    }

    std::string deviceName_;
    // Null whenever the device is closed; the methods test it for that.
    SANE_Handle handle_ = nullptr;
    std::thread worker_;
    // Atomic because Disable writes it while the worker reads it.
    std::atomic<bool> stop_{false};
    bool autoscan_ = false;
    // The dialog is owned by the source, which deletes it in Disable. The QPointer turns null by
    // itself if the dialog goes away by another route.
    QPointer<OptionsDialog> dialog_;
};

// Builds the form from what the device really offers: an option that is missing or of an
// unsuitable kind gets no row. The rows start from the device's current values, so scanning
// without a change keeps them.
OptionsDialog::OptionsDialog(SaneSource* source, SANE_Handle handle, const char* title)
    : source_(source), handle_(handle)
{
    setObjectName("twainOptions");
    setWindowTitle(QString::fromUtf8(title));
    auto* outer = new QVBoxLayout(this);
    auto* form = new QFormLayout();
    const SANE_Option_Descriptor* d = nullptr;
    if (FindOption(handle_, SANE_NAME_SCAN_MODE, &d) >= 0 &&
        d->constraint_type == SANE_CONSTRAINT_STRING_LIST) {
        mode_ = new QComboBox(this);
        mode_->setObjectName("mode");
        // A SANE string list ends with a null pointer instead of carrying a count.
        for (const SANE_String_Const* s = d->constraint.string_list; *s; ++s)
            mode_->addItem(QString::fromUtf8(*s));
        mode_->setCurrentText(QString::fromStdString(StringOption(handle_, SANE_NAME_SCAN_MODE)));
        form->addRow("Mode", mode_);
    }
    if (FindOption(handle_, SANE_NAME_BIT_DEPTH, &d) >= 0 &&
        d->constraint_type == SANE_CONSTRAINT_WORD_LIST) {
        depth_ = new QComboBox(this);
        depth_->setObjectName("depth");
        for (SANE_Int i = 1; i <= d->constraint.word_list[0]; ++i)
            depth_->addItem(QString::number(d->constraint.word_list[i]));
        // Stays at 8 when the current depth cannot be read.
        double now = 8;
        NumberOption(handle_, SANE_NAME_BIT_DEPTH, &now);
        depth_->setCurrentText(QString::number(static_cast<int>(now)));
        form->addRow("Bits per sample", depth_);
    }
    AddNumber(form, SANE_NAME_SCAN_RESOLUTION, "Resolution (dpi)");
    AddNumber(form, SANE_NAME_SCAN_TL_X, "Left (mm)");
    AddNumber(form, SANE_NAME_SCAN_TL_Y, "Top (mm)");
    AddNumber(form, SANE_NAME_SCAN_BR_X, "Right (mm)");
    AddNumber(form, SANE_NAME_SCAN_BR_Y, "Bottom (mm)");
    outer->addLayout(form);
    status_ = new QLabel("Place the original and choose Scan.", this);
    status_->setObjectName("status");
    outer->addWidget(status_);
    auto* row = new QHBoxLayout();
    scan_ = new QPushButton("Scan", this);
    scan_->setObjectName("scan");
    scan_->setDefault(true);
    close_ = new QPushButton("Close", this);
    close_->setObjectName("close");
    row->addStretch(1);
    row->addWidget(scan_);
    row->addWidget(close_);
    outer->addLayout(row);
    connect(scan_, &QPushButton::clicked, this, [this] {
        // Disables Scan before the worker starts, so a second click cannot start another scan.
        // OnQueueEmpty or the failure message from Scan enables it again.
        SetBusy(true, "Scanning...");
        source_->StartScan(Choices());
    });
    connect(close_, &QPushButton::clicked, this, [this] { source_->RequestClose(); });
}

// Adds one number row and remembers its box for Choices. Options that are absent, not numeric or
// longer than one word are left out.
void OptionsDialog::AddNumber(QFormLayout* form, const char* option, const char* label)
{
    const SANE_Option_Descriptor* d = nullptr;
    if (FindOption(handle_, option, &d) < 0 || d->size != sizeof(SANE_Word) ||
        (d->type != SANE_TYPE_INT && d->type != SANE_TYPE_FIXED))
        return;
    auto unfix = [d](SANE_Word w) {
        return d->type == SANE_TYPE_FIXED ? SANE_UNFIX(w) : static_cast<double>(w);
    };
    auto* box = new QDoubleSpinBox(this);
    box->setObjectName(option);
    // Fixed options show one decimal and whole-number options none; Choices writes the value with
    // the same number of decimals.
    box->setDecimals(d->type == SANE_TYPE_FIXED ? 1 : 0);
    if (d->constraint_type == SANE_CONSTRAINT_RANGE) {
        box->setRange(unfix(d->constraint.range->min), unfix(d->constraint.range->max));
        // A step of 0 means the device names none, and the box keeps its own.
        if (d->constraint.range->quant != 0)
            box->setSingleStep(unfix(d->constraint.range->quant));
    } else if (d->constraint_type == SANE_CONSTRAINT_WORD_LIST && d->constraint.word_list[0] > 0) {
        // Takes the first and last values as the limits, which presumes an ascending list: with
        // 100, 300 and 600 the count is 3, so entries 1 and 3 give 100 to 600.
        box->setRange(unfix(d->constraint.word_list[1]),
                      unfix(d->constraint.word_list[d->constraint.word_list[0]]));
    } else {
        // A new QDoubleSpinBox ends at 99.99 and would cut a resolution of 300 down to that.
        box->setRange(0, 100000);
    }
    double now = 0;
    NumberOption(handle_, option, &now);
    // Must follow setRange, since the box forces its value into the range it has at that moment.
    box->setValue(now);
    form->addRow(label, box);
    numbers_.emplace_back(option, box);
}

// Mode and depth come before the numbers, and StartScan keeps this order. On many devices the mode
// decides which other options are active.
std::vector<std::pair<std::string, std::string>> OptionsDialog::Choices() const
{
    std::vector<std::pair<std::string, std::string>> out;
    if (mode_ != nullptr)
        out.emplace_back(SANE_NAME_SCAN_MODE, mode_->currentText().toStdString());
    if (depth_ != nullptr)
        out.emplace_back(SANE_NAME_BIT_DEPTH, depth_->currentText().toStdString());
    for (const auto& [name, box] : numbers_)
        out.emplace_back(name, QString::number(box->value(), 'f', box->decimals()).toStdString());
    return out;
}

// Close stays enabled while busy, so that a running scan can be given up. Call it only on the
// user-interface thread.
void OptionsDialog::SetBusy(bool busy, const QString& status)
{
    scan_->setEnabled(!busy);
    status_->setText(status);
}

void OptionsDialog::closeEvent(QCloseEvent* e)
{
    // The base class only closes the window here; the dialog object lives on until the program
    // answers the request and Disable deletes it.
    QDialog::closeEvent(e);
    source_->RequestClose();
}

} // namespace

// Translates a SANE status into the TWAIN condition code that Open reports. Statuses without a
// counterpart of their own become a general operation error.
uint16_t SaneLikeCondition(int status)
{
    switch (status) {
    case SANE_STATUS_GOOD:
        return TWCC_SUCCESS;
    case SANE_STATUS_NO_MEM:
        return TWCC_LOWMEMORY;
    case SANE_STATUS_INVAL:
        return TWCC_BADVALUE;
    case SANE_STATUS_UNSUPPORTED:
        return TWCC_BADCAP;
    case SANE_STATUS_DEVICE_BUSY:
    // A device in use and one the user may not open both look to the program like a source that is
    // not there.
    case SANE_STATUS_ACCESS_DENIED:
        return TWCC_NODS;
    default:
        return TWCC_OPERATIONERROR;
    }
}

// Builds a source for each scanner found, without opening any. When SANE cannot start or the
// listing fails, the list is empty, just as when no scanner is attached.
std::vector<std::unique_ptr<TwainSource>> MakeSaneSources()
{
    std::vector<std::unique_ptr<TwainSource>> out;
    if (!SaneUp())
        return out;
    const SANE_Device** devices = nullptr;
    // SANE_TRUE limits the search to devices attached to this machine, leaving out those shared
    // over the network.
    if (sane_get_devices(&devices, SANE_TRUE) != SANE_STATUS_GOOD || devices == nullptr)
        return out;
    // The array ends with a null pointer and belongs to SANE, so the sources copy from it and
    // nothing is freed here.
    for (const SANE_Device** d = devices; *d != nullptr; ++d)
        out.push_back(std::make_unique<SaneSource>(*d));
    return out;
}

// The scanner library is started once and stays up while the manager is loaded: it finds its
// configuration folder once per process, so a restart gains nothing; devices are listed
// afresh at every selection.
namespace
{
// Runs when the library is unloaded or the process ends. sane_exit is called only after a
// successful start, and no source may be used afterwards.
__attribute__((destructor)) void ExitSaneAtUnload()
{
    if (g_saneUp)
        sane_exit();
    g_saneUp = false;
}
} // namespace
