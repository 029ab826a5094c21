// Whether a JPEG file's data runs to its end marker, learnt by walking its segments and scanning
// its compressed data for markers, without decoding it: a photo cut short (a copy that stopped,
// a card pulled out) is told from a whole one at the cost of reading the file once.
#pragma once

#include <cstddef>
#include <cstdint>

class UtilImageFile;

// Fed a JPEG stream's bytes in order, in pieces of any size.
class JpegEndScanner
{
  public:
    void Feed(const uint8_t* bytes, size_t size);
    // The end-of-image marker was reached after the start-of-image marker.
    bool ReachedEnd() const { return state_ == State::Ended; }
    // The stream is not a JPEG stream (it does not start with the start-of-image marker).
    bool Refused() const { return state_ == State::Refused; }

  private:
    enum class State {
        Start,   // the two bytes of the start-of-image marker
        Between, // between segments: fill bytes, then 0xFF and a marker code
        Marker,  // 0xFF seen between segments
        Length,  // the two length bytes of a segment
        Skip,    // the rest of a segment
        Data,    // compressed data after a scan's header
        DataFF,  // 0xFF seen in compressed data
        Ended,
        Refused,
    };
    State state_ = State::Start;
    int startSeen_ = 0;
    uint8_t marker_ = 0;
    int lengthBytes_ = 0;
    uint32_t length_ = 0;
    uint64_t skip_ = 0;
};

// 1 when the file's JPEG data reaches its end-of-image marker, 0 when the file ends before it
// (or is no JPEG stream), ERR_READ when the file cannot be read. Reads the file through the
// reader's own bytes.
int JpegDataReachesEnd(UtilImageFile* file);
