// The header and marker readers for entering a JPEG at a restart marker.
#include "imaging/JpegRestartEntry.h"

#include <algorithm>
#include <cstring>
#include <numeric>

namespace
{

// Prepares a decode that starts partway down a baseline JPEG. The header parser copies the
// segments a decoder needs and works out which MCU rows begin right after a restart marker, the
// header builder patches the frame height for a chosen row, and the scanner finds the byte where
// that row's data begins. The parser comes first, and its row figures are for use only after a
// Usable result. The scanner keeps its state between calls, so the data may come in pieces.
uint32_t Be16(const uint8_t* p)
{
    return uint32_t(p[0]) << 8 | p[1];
}

uint32_t CeilDiv(uint32_t a, uint32_t b)
{
    return (a + b - 1) / b;
}

struct FrameComponent {
    uint8_t id, h, v;
};

} // namespace

// The record is rebuilt from nothing on each call, so after NeedMore the caller comes again with a
// longer run of bytes from the start of the file. A segment's length is checked against size
// before its content is read.
RestartHeaderResult ParseJpegRestartHeader(const uint8_t* data, size_t size,
                                           JpegRestartHeader* out)
{
    *out = JpegRestartHeader{};
    if (size < 2) {
        return RestartHeaderResult::NeedMore;
    }
    if (data[0] != 0xFF || data[1] != 0xD8) {
        return RestartHeaderResult::NotUsable;
    }
    std::vector<uint8_t>& seg = out->segments;
    seg.assign(data, data + 2);
    FrameComponent comps[3] = {};
    unsigned nf = 0;
    bool haveFrame = false;
    size_t pos = 2;
    for (;;) {
        if (pos >= size) {
            return RestartHeaderResult::NeedMore;
        }
        if (data[pos] != 0xFF) {
            return RestartHeaderResult::NotUsable;
        }
        while (pos < size && data[pos] == 0xFF) {
            ++pos; // fill bytes before the marker's code
        }
        if (pos + 3 > size) {
            return RestartHeaderResult::NeedMore;
        }
        const uint8_t code = data[pos];
        const uint32_t len = Be16(data + pos + 1);
        if (len < 2) {
            return RestartHeaderResult::NotUsable;
        }
        // The length counts its own two bytes but not the marker code, so the segment ends at pos
        // + 1 + len.
        if (pos + 1 + len > size) {
            return RestartHeaderResult::NeedMore;
        }
        const uint8_t* p = data + pos + 3;
        const uint32_t plen = len - 2;
        const size_t segmentAt = seg.size();
        bool keep = true;
        switch (code) {
        case 0xC0:
        case 0xC1: { // baseline and extended sequential, Huffman coded
            if (haveFrame || plen < 6) {
                return RestartHeaderResult::NotUsable;
            }
            nf = p[5];
            if (p[0] != 8 || (nf != 1 && nf != 3) || plen != 6 + 3 * nf) {
                return RestartHeaderResult::NotUsable;
            }
            out->height = Be16(p + 1);
            out->width = Be16(p + 3);
            for (unsigned c = 0; c < nf; ++c) {
                comps[c] = {p[6 + 3 * c], uint8_t(p[7 + 3 * c] >> 4), uint8_t(p[7 + 3 * c] & 15)};
                if (comps[c].h < 1 || comps[c].h > 4 || comps[c].v < 1 || comps[c].v > 4) {
                    return RestartHeaderResult::NotUsable;
                }
            }
            // The copy holds one 0xFF and the code per marker, without the file's fill bytes, so
            // this offset is right however many there were.
            out->heightAt = segmentAt + 5; // marker (2), length (2), precision (1)
            haveFrame = true;
            break;
        }
        case 0xC4: // Huffman tables
        case 0xDB: // quantisation tables
        case 0xE0: // JFIF
        case 0xEE: // Adobe
            break;
        case 0xDD: // restart interval; the last one before the scan holds
            if (plen != 2) {
                return RestartHeaderResult::NotUsable;
            }
            out->restartInterval = Be16(p);
            break;
        case 0xDA: { // start of scan: the entropy data follows
            if (!haveFrame || plen < 1) {
                return RestartHeaderResult::NotUsable;
            }
            const unsigned ns = p[0];
            // The scan must hold all the frame's components, in the frame's order; otherwise
            // further scans would follow and one entry point would not cover the picture.
            if (ns != nf || plen != 1 + 2 * ns + 3) {
                return RestartHeaderResult::NotUsable;
            }
            for (unsigned c = 0; c < ns; ++c) {
                if (p[1 + 2 * c] != comps[c].id) {
                    return RestartHeaderResult::NotUsable;
                }
            }
            const uint8_t* tail = p + 1 + 2 * ns;
            if (tail[0] != 0 || tail[1] != 63 || tail[2] != 0) {
                return RestartHeaderResult::NotUsable;
            }
            seg.push_back(0xFF);
            seg.push_back(code);
            seg.insert(seg.end(), data + pos + 1, data + pos + 1 + len);
            out->entropyStart = pos + 1 + len;
            if (out->width == 0 || out->height == 0 || out->restartInterval == 0) {
                return RestartHeaderResult::NotUsable; // height set later, or no markers
            }
            uint32_t vmax = 1, hmax = 1;
            for (unsigned c = 0; c < nf; ++c) {
                hmax = std::max<uint32_t>(hmax, comps[c].h);
                vmax = std::max<uint32_t>(vmax, comps[c].v);
            }
            // A single component is coded block by block, its decoder's rows being its
            // vertical factor's block rows; interleaved components by MCUs of the largest
            // factors.
            out->rowHeight = 8 * vmax;
            // With three components, a width of 1000 and a largest factor of 2, a row has
            // ceil(1000 / 16) = 63 MCUs. A single component with a vertical factor of 2 has 125
            // blocks across and two block rows, so 250.
            out->mcusPerRow = nf == 1 ? CeilDiv(out->width, 8) * vmax : CeilDiv(out->width, 8 * hmax);
            out->mcuRows = CeilDiv(out->height, out->rowHeight);
            // A marker falls at a row start when the MCUs above it are a multiple of the interval:
            // with 63 a row and an interval of 42, the gcd of 21 gives every second row (126 = 3 x
            // 42).
            out->rowsPerEntry =
                out->restartInterval / std::gcd(out->restartInterval, out->mcusPerRow);
            if (out->rowsPerEntry >= out->mcuRows) {
                return RestartHeaderResult::NotUsable; // no marker starts a row below the top
            }
            return RestartHeaderResult::Usable;
        }
        default:
            if ((code >= 0xE1 && code <= 0xEF) || code == 0xFE) {
                keep = false; // other application data and comments decide nothing
                break;
            }
            return RestartHeaderResult::NotUsable;
        }
        if (keep) {
            seg.push_back(0xFF);
            seg.push_back(code);
            seg.insert(seg.end(), data + pos + 1, data + pos + 1 + len);
        }
        pos += 1 + len;
    }
}

// The row must lie below mcuRows, or the unsigned subtraction wraps. A height of 1000 entered at
// row 10 of 16 lines leaves 840, stored as the bytes 3 and 72; the parsed header itself stays
// unchanged.
std::vector<uint8_t> JpegHeaderFromRow(const JpegRestartHeader& header, uint32_t entryRow)
{
    std::vector<uint8_t> segments = header.segments;
    const uint32_t rows = header.height - entryRow * header.rowHeight;
    segments[header.heightAt] = uint8_t(rows >> 8);
    segments[header.heightAt + 1] = uint8_t(rows);
    return segments;
}

RestartMarkerScanner::State RestartMarkerScanner::Feed(const uint8_t* data, size_t size)
{
    // Marker 0 stands for the top of the data, so the entry offset stays 0.
    if (state_ == Scanning && wanted_ == 0) {
        state_ = Found;
    }
    size_t i = 0;
    while (state_ == Scanning && i < size) {
        if (!afterFF_) {
            const void* ff = std::memchr(data + i, 0xFF, size - i);
            if (!ff) {
                break;
            }
            i = size_t(static_cast<const uint8_t*>(ff) - data) + 1;
            // Kept in a member, so a marker whose 0xFF ends one piece and whose code begins the
            // next is still seen.
            afterFF_ = true;
            continue;
        }
        const uint8_t b = data[i++];
        if (b == 0xFF) {
            continue; // fill bytes before a marker
        }
        afterFF_ = false;
        if (b == 0x00) {
            continue; // a stuffed 0xFF data byte
        }
        // The codes run from 0xD0 to 0xD7 and start over, so the ninth marker must be 0xD0 again.
        if (b != 0xD0 + (seen_ & 7)) {
            state_ = Broken; // the scan's end, another marker, or one out of sequence
            break;
        }
        if (++seen_ == wanted_) {
            // Here fed_ still counts the earlier pieces alone: after a first piece of 1000 bytes,
            // a code at index 4 of the second leaves i at 5 and gives 1005.
            entry_ = fed_ + i;
            state_ = Found;
        }
    }
    fed_ += size;
    return state_;
}
