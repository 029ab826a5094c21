// Entering a baseline JPEG's entropy data at a restart marker instead of at its top. The coder's
// DC prediction starts afresh at every marker, so a decode begun there, with a frame header that
// gives the rows that remain, yields the same blocks as a decode from the top. Both readers here
// work on bytes alone and decode nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// What the header segments of a JPEG say about entering it at a restart marker.
struct JpegRestartHeader {
    // The segments a decoder needs, in file order: SOI, tables, the JFIF and Adobe segments
    // (they decide the colour transform), SOF, DRI, SOS. Other application segments are left out.
    std::vector<uint8_t> segments;
    size_t heightAt = 0;     // where the frame height's two bytes sit in `segments`
    size_t entropyStart = 0; // file offset of the first entropy-coded byte
    uint32_t width = 0, height = 0;
    uint32_t restartInterval = 0; // MCUs per interval
    uint32_t mcusPerRow = 0;
    uint32_t mcuRows = 0;
    uint32_t rowHeight = 0;     // picture rows per MCU row
    uint32_t rowsPerEntry = 0;  // MCU rows from one marker at a row start to the next
};

enum class RestartHeaderResult {
    Usable,    // one interleaved (or single-component) baseline scan with a restart interval
    NotUsable, // no interval, progressive, arithmetic, several scans, or anything unexpected
    NeedMore,  // the bytes end inside the header segments
};

// Reads the header segments at the start of a file. Never reads past `size`.
RestartHeaderResult ParseJpegRestartHeader(const uint8_t* data, size_t size,
                                           JpegRestartHeader* out);

// The header for a decode entered at MCU row `entryRow` (a multiple of rowsPerEntry): the
// frame height becomes the rows that remain.
std::vector<uint8_t> JpegHeaderFromRow(const JpegRestartHeader& header, uint32_t entryRow);

// Walks entropy-coded data fed in pieces of any size until the `wanted`th restart marker (1 is
// the first) and says where the data after it begins. A marker out of sequence or any other
// marker before it (the end of the scan, a damaged file) ends the walk as Broken.
class RestartMarkerScanner
{
  public:
    enum State { Scanning, Found, Broken };
    explicit RestartMarkerScanner(uint32_t wanted) : wanted_(wanted) {}
    // Returns the state after these bytes; once it is not Scanning, more bytes change nothing.
    State Feed(const uint8_t* data, size_t size);
    State GetState() const { return state_; }
    // Offset from the first fed byte to the byte after the wanted marker (once Found).
    uint64_t EntryOffset() const { return entry_; }

  private:
    uint32_t wanted_;
    uint32_t seen_ = 0;
    uint64_t fed_ = 0;
    uint64_t entry_ = 0;
    bool afterFF_ = false;
    State state_ = Scanning;
};
