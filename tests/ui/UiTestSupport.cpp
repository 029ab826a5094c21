// Helpers of the engine's tests: picture files, probes and the PNG writer.
#include "UiTestSupport.h"

#include <fstream>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace
{
// Builds picture files byte by byte in strings and reads pixels back from a canvas. The small Put
// helpers append integers in the byte order a format needs: low byte first for BMP and the stored
// blocks, high byte first for PNG. The picture writers hand their finished string to WriteText,
// which creates the folder and writes it unchanged. WritePng reads the canvas through Probe, so
// both share one view of its row order.
void Put16(std::string& s, uint32_t v)
{
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
}
void Put32(std::string& s, uint32_t v)
{
    Put16(s, v & 0xFFFF);
    Put16(s, v >> 16);
}
void PutBe32(std::string& s, uint32_t v)
{
    s += static_cast<char>(v >> 24);
    s += static_cast<char>((v >> 16) & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
    s += static_cast<char>(v & 0xFF);
}
// CRC-32 as PNG chunks need it: the register starts with all bits set and is inverted at the end.
// The table is filled on the first call and reused after that.
uint32_t Crc(const std::string& data)
{
    static uint32_t table[256];
    static bool ready = false;
    if (!ready) {
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[n] = c;
        }
        ready = true;
    }
    uint32_t c = 0xFFFFFFFFu;
    for (unsigned char ch : data)
        c = table[(c ^ ch) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}
} // namespace

void WriteText(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    // Binary mode matters because pictures pass through here too: newline translation would change
    // their bytes.
    std::ofstream(path, std::ios::binary) << text;
}

void WriteSolidBmp(const fs::path& path, int w, int h, Rgb color)
{
    // BMP rows are padded to a multiple of four bytes: w = 3 gives 9 bytes of pixels and a stride
    // of 12.
    const int stride = (w * 3 + 3) / 4 * 4;
    std::string s = "BM";
    // Pixels start at 54, after the 14-byte file header and the 40-byte info header.
    Put32(s, 54 + stride * h);
    Put32(s, 0);
    Put32(s, 54);
    Put32(s, 40);
    Put32(s, static_cast<uint32_t>(w));
    Put32(s, static_cast<uint32_t>(h));
    Put16(s, 1);
    Put16(s, 24);
    for (int i = 0; i < 6; ++i)
        Put32(s, 0);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            s += static_cast<char>(color.b);
            s += static_cast<char>(color.g);
            s += static_cast<char>(color.r);
        }
        s.append(static_cast<size_t>(stride - w * 3), '\0');
    }
    WriteText(path, s);
}

void WriteFrameTga(const fs::path& path, int w, int h, Rgb color, int border)
{
    std::string s(18, '\0');
    s[2] = 2;
    s[12] = static_cast<char>(w & 0xFF);
    s[13] = static_cast<char>(w >> 8);
    s[14] = static_cast<char>(h & 0xFF);
    s[15] = static_cast<char>(h >> 8);
    s[16] = 32;
    s[17] = 0x28; // top-down, 8 alpha bits
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Alpha is 255 in the frame and 0 in the hole: with w = 10 and border = 2, columns 0,
            // 1, 8 and 9 are opaque in each row.
            const bool edge = x < border || y < border || x >= w - border || y >= h - border;
            s += static_cast<char>(color.b);
            s += static_cast<char>(color.g);
            s += static_cast<char>(color.r);
            s += static_cast<char>(edge ? 255 : 0);
        }
    WriteText(path, s);
}

Rgb Probe(const DibSurface& canvas, int x, int y)
{
    const int w = canvas.header.biWidth;
    const int h = canvas.header.biHeight;
    const size_t stride = GetDibStride(static_cast<size_t>(w) * 24);
    // Rows are stored bottom-up, so y = 0 is the last row in memory. Nothing is clamped: x and y
    // must lie inside the canvas.
    const uint8_t* p = canvas.pixels + static_cast<size_t>(h - 1 - y) * stride + x * 3;
    return {p[2], p[1], p[0]};
}

bool WritePng(const DibSurface& canvas, const fs::path& path)
{
    const int w = canvas.header.biWidth;
    const int h = canvas.header.biHeight;
    if (canvas.pixels == nullptr || w <= 0 || h <= 0)
        return false;
    std::string raw;
    for (int y = 0; y < h; ++y) {
        // Each PNG row starts with its filter type; 0 means the bytes are stored as they are.
        raw += '\0';
        for (int x = 0; x < w; ++x) {
            const Rgb c = Probe(canvas, x, y);
            raw += static_cast<char>(c.r);
            raw += static_cast<char>(c.g);
            raw += static_cast<char>(c.b);
        }
    }
    // zlib stream of stored blocks
    std::string z = "\x78\x01";
    // Adler-32 of the unpacked bytes, which closes the zlib stream.
    uint32_t a = 1, b = 0;
    for (unsigned char ch : raw) {
        a = (a + ch) % 65521;
        b = (b + a) % 65521;
    }
    // A stored block holds at most 65535 bytes, so a 780 x 550 picture, 1287550 bytes with its
    // filter bytes, takes 20 blocks. The last one carries the final flag.
    for (size_t pos = 0; pos < raw.size(); pos += 65535) {
        const size_t n = std::min<size_t>(65535, raw.size() - pos);
        z += static_cast<char>(pos + n >= raw.size() ? 1 : 0);
        Put16(z, static_cast<uint32_t>(n));
        Put16(z, static_cast<uint32_t>(~n & 0xFFFF));
        z.append(raw, pos, n);
    }
    PutBe32(z, (b << 16) | a);
    auto chunk = [](std::string& out, const char* type, const std::string& data) {
        PutBe32(out, static_cast<uint32_t>(data.size()));
        std::string body = std::string(type, 4) + data;
        out += body;
        // The checksum covers type and data but not the length.
        PutBe32(out, Crc(body));
    };
    std::string png = "\x89PNG\r\n\x1a\n";
    std::string ihdr;
    PutBe32(ihdr, static_cast<uint32_t>(w));
    PutBe32(ihdr, static_cast<uint32_t>(h));
    // The explicit length keeps the zero bytes, at which a plain literal would end.
    ihdr += std::string("\x08\x02\x00\x00\x00", 5);
    chunk(png, "IHDR", ihdr);
    chunk(png, "IDAT", z);
    chunk(png, "IEND", "");
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << png;
    return static_cast<bool>(out);
}

fs::path TestFolder(const std::string& name)
{
    // One folder per test, as CTest runs the tests of this file side by side.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string test =
        info != nullptr ? std::string(info->test_suite_name()) + "." + info->name() : "none";
    const fs::path dir = fs::path(KESTROVA_BINARY_DIR) / "test-output" / "ui" / test / name;
    // Files left by an earlier run must not satisfy a test.
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}
