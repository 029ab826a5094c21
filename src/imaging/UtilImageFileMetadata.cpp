// The metadata readers of UtilImageFile: the JPEG metadata kinds, the APP12 "[diag info]" text,
// the copy of EXIF results into PhotoMetadata and the EXIF date of IFD0.
#include "common/Result.h"
#include "imaging/UtilImageFile.h"
#include "platform/CodePage.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{

void CopyBounded(char* out, size_t size, const char* text)
{
    size_t n = std::strlen(text);
    if (n >= size) {
        n = size - 1;
    }
    std::memcpy(out, text, n);
    out[n] = 0;
}

} // namespace

int UtilImageFile::ClassifyJpegMetadata(int* kind, int64_t* position)
{
    *kind = 0;
    *position = 0;
    int64_t pos = 2;
    bool sawJfif = false;
    int app0Count = 0;
    for (int step = 0; step < 4; ++step) {
        uint8_t head[4 + 5] = {};
        size_t got = 0;
        if (ReadAt(head, pos, sizeof head, &got) != 0) {
            return ERR_READ;
        }
        if (got < 4 || head[0] != 0xFF || head[1] < 0xE0 || head[1] > 0xEF) {
            return ERR_BADFILE;
        }
        const uint8_t marker = head[1];
        const uint16_t length = uint16_t(head[2] << 8 | head[3]);
        const char* id = reinterpret_cast<const char*>(head + 4);
        if (marker == 0xE1) {
            const bool exif =
                got >= 8 && (std::memcmp(id, "Exif", 4) == 0 || std::memcmp(id, "VRNO", 4) == 0);
            if (exif && !sawJfif) {
                *kind = JPEG_META_EXIF;
                *position = pos + 2;
                return 0;
            }
            return ERR_BADFILE;
        }
        if (marker == 0xE0) {
            const bool jfif = got >= 9 && std::memcmp(id, "JFIF\0", 5) == 0;
            ++app0Count;
            if (app0Count == 1) {
                sawJfif = jfif;
            } else if (!sawJfif || app0Count > 2) {
                return ERR_BADFILE;
            }
            if (length < 2) {
                return ERR_BADFILE;
            }
            pos += 2 + length;
            continue;
        }
        if (marker == 0xEC && sawJfif) {
            *kind = JPEG_META_APP12;
            *position = pos + 2;
            return 0;
        }
        return ERR_BADFILE;
    }
    return ERR_BADFILE;
}

int UtilImageFile::ParseDiagInfo(PhotoMetadata* meta, int64_t position)
{
    uint8_t lengthBytes[2];
    size_t got = 0;
    if (ReadAt(lengthBytes, position, 2, &got) != 0 || got != 2) {
        return ERR_READ;
    }
    const size_t length = size_t(lengthBytes[0] << 8 | lengthBytes[1]);
    if (length <= 2) {
        return 0;
    }
    std::vector<char> text(length - 2);
    if (ReadAt(text.data(), position + 2, text.size(), &got) != 0) {
        return ERR_READ;
    }
    text.resize(got); // the file may end before the segment does
    ForEachApp12Line(text.data(), text.size(), [&](const char* key, const char* value) {
        if (std::strcmp(key, "Shutter") == 0) {
            FormatShutterMicroseconds(value, sizeof meta->shutterText, meta->shutterText);
        } else if (std::strcmp(key, "Flash") == 0) {
            long f = std::strtol(value, nullptr, 10);
            if ((f & 1) == 0) {
                meta->flash = 0;
            } else if ((f & 6) == 4) {
                meta->flash = 2;
            } else if ((f & 6) == 6) {
                meta->flash = 3;
            } else {
                meta->flash = 1;
            }
        } else if (std::strcmp(key, "FNumber") == 0) {
            if (std::strcmp(value, "0") != 0) {
                CopyBounded(meta->fNumberText, sizeof meta->fNumberText, value);
            }
        } else if (std::strcmp(key, "ID") == 0) {
            CopyBounded(meta->diagId, sizeof meta->diagId, value);
        } else if (std::strcmp(key, "ExpBias") == 0) {
            // Decimal text in the "C" way whatever the user's locale.
            double sign = 1.0, v = 0.0, scale = 0.1;
            const char* p = value;
            while (*p == ' ') {
                ++p;
            }
            if (*p == '-' || *p == '+') {
                sign = *p == '-' ? -1.0 : 1.0;
                ++p;
            }
            while (*p >= '0' && *p <= '9') {
                v = v * 10 + (*p++ - '0');
            }
            if (*p == '.') {
                ++p;
                while (*p >= '0' && *p <= '9') {
                    v += (*p++ - '0') * scale;
                    scale /= 10;
                }
            }
            meta->exposureBias = sign * v;
        } else if (std::strcmp(key, "LightS") == 0) {
            MapLightSource(value, &meta->lightSource);
        }
    });
    return 0;
}

int UtilImageFile::ReadExifMetadata(PhotoMetadata* meta)
{
    ExifFileInfo info;
    ColumaxInfo columax;
    int found = 0;
    int r = ExifReadFileInfo(Path(), &info, &found, &columax);
    if (r != 0 && r != 1) {
        return ERR_READ;
    }
    ApplyExifFileInfo(meta, r, info, found, columax);
    return 0;
}

int UtilImageFile::GetExifDateTime(char* text, size_t size, int64_t tiffHeader)
{
    if (size == 0) {
        return 0;
    }
    text[0] = 0;
    uint8_t head[8];
    size_t got = 0;
    if (ReadAt(head, tiffHeader, 8, &got) != 0 || got != 8) {
        return ERR_READ;
    }
    bool little;
    if (head[0] == 'I' && head[1] == 'I') {
        little = true;
    } else if (head[0] == 'M' && head[1] == 'M') {
        little = false;
    } else {
        return ERR_BADFILE;
    }
    auto u16 = [little](const uint8_t* p) {
        return little ? uint16_t(p[0] | p[1] << 8) : uint16_t(p[0] << 8 | p[1]);
    };
    auto u32 = [little](const uint8_t* p) {
        return little ? uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                            uint32_t(p[3]) << 24
                      : uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 |
                            uint32_t(p[3]);
    };
    const int64_t ifd = tiffHeader + u32(head + 4);
    uint8_t countBytes[2];
    if (ReadAt(countBytes, ifd, 2, &got) != 0 || got != 2) {
        return ERR_READ;
    }
    const size_t count = u16(countBytes);
    std::vector<uint8_t> entries(count * 12);
    if (count &&
        (ReadAt(entries.data(), ifd + 2, entries.size(), &got) != 0 || got != entries.size())) {
        return ERR_READ;
    }
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* e = entries.data() + i * 12;
        const uint16_t type = u16(e + 2);
        if (type < 1 || type > 12) {
            return ERR_BADFILE;
        }
        if (u16(e) != 306) {
            continue;
        }
        const uint32_t n = u32(e + 4);
        // A few bytes beyond the limit show whether the last character would be cut.
        std::vector<char> full(size + 4, 0);
        size_t want = n < full.size() - 1 ? n : full.size() - 1;
        if (n <= 4) {
            std::memcpy(full.data(), e + 8, want);
        } else if (ReadAt(full.data(), tiffHeader + u32(e + 8), want, &got) != 0) {
            return ERR_READ;
        } else {
            want = got;
        }
        full[want] = 0;
        const size_t keep = WholeCharPrefix(full.data(), size - 1);
        std::memcpy(text, full.data(), keep);
        text[keep] = 0;
        return 0;
    }
    return 0;
}
