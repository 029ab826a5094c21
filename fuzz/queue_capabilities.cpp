// Fuzz target of what a CUPS queue says of itself taken into the wizard's tables: any sizes,
// margins, media types, qualities and defaults a printer reports give bounded tables, and
// every paper kind a queue names gets a title.
#include "printing/QueueCapabilities.h"

#include "FuzzScratch.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace
{
// Reads the fuzz bytes in order; past their end every read gives zeros.
class Bytes
{
  public:
    // Keeps the pointer without copying, so the input must outlive the reader.
    Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
    // Uses four bytes and yields values from -70000 to 262140, so negative and over-16-bit sizes
    // both occur and int32_t cannot overflow. Bytes 1, 2, 1, 1 give 258 * 2 = 516.
    int32_t Number()
    {
        const int32_t high = Byte(), low = Byte();
        return (high << 8 | low) * (Byte() % 4 + 1) - (Byte() == 0xFF ? 70000 : 0);
    }
    // The first byte modulo 48 sets the length, so 50 gives two characters. Zero bytes may lie
    // inside the text, and they fill it once the input has run out.
    std::string Text()
    {
        std::string s;
        for (int n = Byte() % 48; n > 0; --n)
            s.push_back(static_cast<char>(Byte()));
        return s;
    }

  private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string& root = FuzzScratchFolder("queue");
    // The initialiser runs once per process, so all inputs share this small configuration of three
    // papers.
    static const bool made = [] {
        if (std::FILE* f = std::fopen((root + "VRKS3.CFG").c_str(), "wb")) {
            std::fputs("[PaperSize]\nA4Title=A4\nA4Thumbnail=none.tga\n4x6Title=4 x 6\n"
                       "4x6Thumbnail=none.tga\n5x7Title=5 x 7\n5x7Thumbnail=none.tga\n",
                       f);
            std::fclose(f);
        }
        return true;
    }();
    (void)made;
    Bytes in(data, size);
    CupsDestinationInfo queue;
    queue.queue = "fuzz";
    // The count, at most 79, is fixed before the loop, so the loop ends even when the input runs
    // out.
    for (int n = in.Byte() % 80; n > 0; --n) {
        CupsMediaSize s;
        s.name = in.Text();
        s.width = in.Number();
        s.length = in.Number();
        const bool margins = in.Byte() & 1;
        // Without this bit the margins keep the defaults of CupsMediaSize, and no bytes are used
        // for them.
        if (margins) {
            s.left = in.Number();
            s.right = in.Number();
            s.top = in.Number();
            s.bottom = in.Number();
        }
        queue.sizes.push_back(s);
        (void)PaperTypeOfQueueSize(s.width, s.length);
    }
    for (int n = in.Byte() % 20; n > 0; --n)
        queue.mediaTypes.push_back(in.Text());
    // Read apart from the list above, so the default may be a type the queue does not list. The
    // default quality and resolution below can differ from their lists in the same way.
    queue.defaultMediaType = in.Byte() & 1 ? in.Text() : std::string();
    for (int n = in.Byte() % 8; n > 0; --n)
        queue.qualities.push_back(in.Byte() % 9);
    queue.defaultQuality = in.Byte() % 9;
    for (int n = in.Byte() % 6; n > 0; --n)
        queue.resolutions.push_back(in.Number());
    queue.defaultResolution = in.Number();

    const std::vector<MediaKeyEntry> keys = {{"PlainPaper", 273, "Plain", nullptr},
                                             {"PhotoPaper", 274, "Photo", nullptr}};
    // The position goes in with the text, so equal texts are tried at different indexes.
    for (size_t i = 0; i < queue.mediaTypes.size(); ++i)
        (void)QueueKindOf(queue.mediaTypes[i], static_cast<int>(i), keys);
    PrinterCapabilityTables tables;
    ApplyQueueCapabilities(&tables, queue, keys, root);
    // A full table is allowed, so the count may equal kPaperSizeRows. Anything beyond would index
    // past the last row, and the trap makes the fuzzer record the input as a crash.
    if (tables.paperSizeCount < 0 || tables.paperSizeCount > kPaperSizeRows)
        __builtin_trap();
    return 0;
}
