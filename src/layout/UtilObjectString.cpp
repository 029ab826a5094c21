// The text object: caption templates expanded from a photo's file and data, and the text's
// preview and print drawing.
#include "layout/UtilObjectString.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <sys/stat.h>

#include "common/Result.h"
#include "common/Strings.h"
#include "platform/CodePage.h"
#include "platform/UserFolders.h"

namespace
{

// Expands a caption template into fixed text once, when the object is built, and later draws that
// text to a preview or a printer strip. The expansion collects the photo's metadata and one date
// string with fixed positions, then replaces each '%' and the letter after it through a letter
// switch. The constructor also picks the font face from the expanded result, so the expansion has
// to come first. Recalc derives the drawn rectangle from the record and the vertical offset, and
// both drawing calls scale that rectangle and a private copy of the style.
const char* const kMonths[12] = {"January",   "February", "March",    "April",
                                 "May",       "June",     "July",     "August",
                                 "September", "October",  "November", "December"};
const char* const kDays[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                              "Thursday", "Friday", "Saturday"};

// Reads a run of digits at a fixed position, or gives -1 when one of its characters is not a
// digit. In "2024.05.07 14:03:09", position 5 with length 2 gives 5 and position 11 gives 14.
int Field(const char* date, int at, int len)
{
    // Short or missing dates have no such field; nothing is read past their end.
    if (date == nullptr || std::strlen(date) < size_t(at + len))
        return -1;
    int v = 0;
    for (int i = 0; i < len; ++i) {
        const char c = date[at + i];
        if (c < '0' || c > '9')
            return -1;
        v = v * 10 + (c - '0');
    }
    return v;
}

// Makes the path absolute, keeping it as given when that fails, and folds each run of separators
// into one.
std::string NormalizePath(const char* path)
{
    std::error_code ec;
    std::string abs = std::filesystem::absolute(path, ec).string();
    if (ec)
        abs = path;
    std::string out;
    for (char c : abs)
        if (!(c == kPathSep && !out.empty() && out.back() == kPathSep))
            out.push_back(c);
    return out;
}
} // namespace

int WeekdayOfDate(int year, int month, int day)
{
    if (year < 1900 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31)
        return -1;
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    // Noon leaves room for a daylight-saving shift of an hour without reaching another day, and
    // tm_isdst = -1 lets mktime decide whether the shift applies.
    t.tm_hour = 12;
    t.tm_isdst = -1;
    if (std::mktime(&t) == static_cast<std::time_t>(-1))
        return -1;
    // mktime fills this in as 0 for Sunday to 6 for Saturday, the order of kDays.
    return t.tm_wday;
}

// Returns 1 when the letter was handled, even if its text is empty, and 0 or -1 when it has no
// value. `path` must not be null, while `meta` and `date` may be.
int ExpandTemplateLetter(std::string* out, char letter, int number, const char* path,
                         const PhotoMetadata* meta, const char* date)
{
    out->clear();
    char buf[64];
    const int year = Field(date, 0, 4), month = Field(date, 5, 2), day = Field(date, 8, 2);
    const int hour = Field(date, 11, 2), minute = Field(date, 14, 2), second = Field(date, 17, 2);
    // Field reports a missing part as -1, so a negative value leaves the text empty instead of
    // printing a minus sign.
    auto num = [&](const char* fmt, int v) {
        if (v < 0)
            return 0;
        std::snprintf(buf, sizeof(buf), fmt, v);
        *out = buf;
        return 1;
    };
    switch (letter) {
    case '"':
        *out = "\"";
        return 1;
    case '%':
        *out = "%";
        return 1;
    case 'A':
        if (meta && meta->flash >= 1 && meta->flash <= 3)
            *out = "ON";
        else if (meta && meta->flash == 0)
            *out = "OFF";
        return 1;
    case 'C':
        if (meta)
            *out = meta->modelText;
        return 1;
    case 'D':
        return num("%02d", day);
    case 'd':
        return num("%d", day);
    case 'E':
        if (meta) {
            std::string e = meta->shutterText;
            // Keeps one digit after the last point: "1.25" has its point at 1 and is cut to three
            // characters, "1.2", while "2.5" is already short enough.
            const size_t dot = e.rfind('.');
            if (dot != std::string::npos && dot + 2 < e.size())
                e.resize(dot + 2);
            *out = e;
        }
        return 1;
    case 'F':
        *out = NormalizePath(path);
        return 1;
    case 'f': {
        const char* slash = std::strrchr(path, kPathSep);
        if (slash != nullptr)
            *out = slash + 1;
        return 1;
    }
    case 'G':
    case 'g':
        // Also catches the -1 of a missing month, which would otherwise index before the table.
        if (month < 1 || month > 12)
            return -1;
        *out = letter == 'G' ? kMonths[month - 1] : std::string(kMonths[month - 1], 3);
        return 1;
    case 'H':
        return num("%02d", hour == 24 ? 0 : hour);
    case 'h':
        if (hour < 0)
            return 0;
        // Twelve-hour clock: 0 and 24 give 12, 12 stays 12, and 13 gives 01.
        return num("%02d", hour == 0 || hour == 24 ? 12 : hour > 12 ? hour - 12 : hour);
    case 'I':
        if (meta)
            *out = meta->isoText;
        return 1;
    case 'L':
        return num("%02d", month);
    case 'M':
        return num("%02d", minute);
    case 'm':
        return num("%d", minute);
    case 'N':
        if (number > 0)
            num("%03d", number);
        return 1;
    case 'n':
        if (number > 0)
            num("%d", number);
        return 1;
    case 'S':
        return num("%02d", second);
    case 'T':
    case 't':
        // Without this test the -1 of a missing hour would count as less than 12 and print as
        // morning.
        if (hour < 0)
            return 0;
        *out = hour < 12 ? (letter == 'T' ? "AM" : "am") : (letter == 'T' ? "PM" : "pm");
        return 1;
    case 'U':
        if (meta)
            *out = meta->fNumberText;
        return 1;
    case 'W':
    case 'w': {
        const int wd = WeekdayOfDate(year, month, day);
        if (wd < 0)
            return 1;
        *out = letter == 'W' ? kDays[wd] : std::string(kDays[wd], 3);
        return 1;
    }
    case 'Y':
        return num("%04d", year);
    case 'y':
        return num("%02d", year < 0 ? -1 : year % 100);
    default:
        return 0;
    }
}

void ExpandCaptionTemplate(char* out, size_t size, const char* templ, int photoNumber,
                           const char* path)
{
    out[0] = '\0';
    if (photoNumber == -1 || size == 0)
        return;
    PhotoMetadata meta;
    SetEmptyPhotoMetadata(&meta);
    bool haveMeta = false;
    if (path != nullptr && path[0] != '\0') {
        std::unique_ptr<UtilImageFile> file(OpenImageFile(path, IMAGE_MODE_READ));
        if (file && file->GetPhotoMetadata(&meta, nullptr, nullptr) == 0)
            haveMeta = true;
    }
    char date[96] = {};
    // The shooting date is the main directory's DateTime, the date the photo list shows and
    // sorts by, so that an index print, a caption and the order of the photos agree.
    const char* shot = meta.dateTime;
    // A date that is empty or begins with a blank or a zero counts as unset, and the file's
    // modification time takes its place.
    if (haveMeta && shot[0] != '\0' && shot[0] != ' ' && shot[0] != '0') {
        CopyString(date, sizeof(date), shot);
    } else if (path != nullptr && path[0] != '\0') {
        struct stat st {
        };
        // If this fails too, the date stays empty and the date and time letters expand to nothing.
        if (::stat(path, &st) == 0) {
            std::tm t{};
            const std::time_t when = st.st_mtime;
            localtime_r(&when, &t);
            // The widths must match the positions ExpandTemplateLetter reads: year at 0, month at
            // 5, day at 8, hour at 11, minute at 14, second at 17. The separators are not checked
            // there.
            std::snprintf(date, sizeof(date), "%4d.%02d.%02d %02d:%02d:%02d", t.tm_year + 1900,
                          t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
        }
    }
    std::string text;
    const size_t limit = std::min<size_t>(size, 65);
    auto append = [&](const std::string& piece) {
        // A piece that would take the text past 63 bytes is cut at a character boundary and ends
        // the expansion. With size 68 the limit is 65, so after 60 bytes a piece of 10 gets room
        // for 64 - 60 = 4.
        if (text.size() + piece.size() > 63) {
            const size_t room = limit - 1 > text.size() ? limit - 1 - text.size() : 0;
            text.append(piece, 0, WholeCharPrefix(piece.c_str(), room));
            return false;
        }
        text += piece;
        return true;
    };
    const char* p = templ;
    while (*p != '\0') {
        // Stepping by whole characters keeps a trailing byte of a multi-byte character from being
        // taken for a '%'.
        const int len = CharLength(p);
        std::string piece;
        if (len == 1 && *p == '%') {
            // A lone '%' at the end has no letter and is dropped; reading on would pass the
            // terminator.
            if (p[1] == '\0')
                break;
            if (ExpandTemplateLetter(&piece, p[1], photoNumber, path ? path : "",
                                     haveMeta ? &meta : nullptr, date) != 1)
                piece.clear();
            p += 2;
        } else {
            piece.assign(p, static_cast<size_t>(len));
            p += len;
        }
        if (!append(piece))
            break;
    }
    CopyString(out, size, text.c_str());
}

UtilObjectString::UtilObjectString(const StringObjectRecord& record, const LayoutPaperInfo* paper,
                                   const DocumentResources* resources)
    : UtilObjectPrimitive(OBJ_STRING, paper), record_(record)
{
    ExpandCaptionTemplate(expanded_, sizeof(expanded_), record_.text, record_.photoNumber,
                          record_.path);
    // A single multi-byte character in the expanded text switches the whole object to the default
    // face of the resources, if one is named.
    bool wide = false;
    for (const char* p = expanded_; *p != '\0'; p += CharLength(p))
        if (CharLength(p) > 1)
            wide = true;
    if (wide && resources != nullptr && resources->defaultFace[0] != '\0')
        CopyString(record_.style.font.face, sizeof(record_.style.font.face),
                   resources->defaultFace);
    UtilObjectString::Recalc();
}

void UtilObjectString::Recalc()
{
    // Starts from the record's rectangle each time, so repeated offset changes replace one another
    // instead of adding up.
    drawn_ = ShiftRect(record_.rect, 0, offset_);
}

int UtilObjectString::DrawPreview(const PreviewTarget& t)
{
    if (expanded_[0] == '\0')
        return 0;
    RECT r;
    ScaleRectToPreview(&r, drawn_, t.paper, t.preview);
    r = ShiftRect(r, -t.offset.x, -t.offset.y);
    LayoutTextStyle style = record_.style;
    // The preview is drawn without a shadow; the change stays in the local copy, so printing keeps
    // it.
    style.shadowX = style.shadowY = 0;
    // Small previews could scale the height to 0 or 1, hence the floor of 2.
    style.font.height = std::max(2, ScaleLengthToPreview(style.font.height, t.paper, t.preview));
    DrawPreviewText(t.surface.dc, expanded_, r, style, *paper_, 1);
    return 0;
}

int UtilObjectString::PrintBand(const PrintTarget& target, const LayoutPrintSettings& settings,
                                const RECT& strip)
{
    if (expanded_[0] == '\0')
        return 0;
    RECT r;
    LayoutRectToPrinter(&r, drawn_, *paper_, settings.resolution);
    // The strip's top becomes row 0 of the target: text at row 1200 lands at 200 in a strip
    // starting at 1000. Text crossing a strip border is drawn in both strips at matching
    // positions.
    r = ShiftRect(r, 0, -strip.top);
    LayoutTextStyle style = record_.style;
    style.font.height =
        ScaleLengthToPrinter(style.font.height, settings.resolution, paper_->unitsPerInch);
    DrawPrintText(target.dc, expanded_, r, style, *paper_, settings.resolution, 1);
    return 0;
}
