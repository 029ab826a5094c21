// The KVF layout-file reader: line splitting, value cleaning, the header, page and
// application-section keys, the quick catalogue scan and the strict revision check.
#include "layout/UtilKVT.h"

#include <cstring>
#include <initializer_list>
#include <string>

#include "common/Memory.h"
#include "common/Paths.h"
#include "common/Result.h"
#include "common/Strings.h"
#include "common/UtilFile.h"
#include "photos/DefinitionTokenizer.h"
#include "platform/CodePage.h"
#include "platform/FileSystem.h"

namespace
{

// The position of a name is its index in the definition's capabilities array: ParseCatalogueKey
// stores a flag at the index of the name it matches, and SetDefaults switches on entries 39 and 42
// to 45 by number. Inserting or reordering names therefore shifts those defaults, so both places
// must change together.
const char* const kCapabilityNames[kLayoutCapabilityCount] = {
    "CutTrimChk",
    "CutTrimPanoChk",
    "CutTrimNoneChk",
    "CutTrimRotateChk",
    "CutPrintSizeOverChk",
    "CutPrintSizeStdChk",
    "CutPrintSizeInChk",
    "CutCutGuideNoneChk",
    "CutCutGuideCropChk",
    "CutCutGuideSolidChk",
    "PhotoInfoOutChk",
    "PhotoInfoInChk",
    "PhotoInfoLeftNoneChk",
    "PhotoInfoLeftNumChk",
    "PhotoInfoLeftNumOrderAllChk",
    "PhotoInfoLeftNumOrderSelectChk",
    "PhotoInfoLeftFileNameChk",
    "PhotoInfoLeftTitleChk",
    "PhotoInfoLeftTitleAutoPrintChk",
    "PhotoInfoRightNoneChk",
    "PhotoInfoRightExifDateChk",
    "PhotoInfoRightExifInfoChk",
    "PhotoInfoRightExifExpChk",
    "PhotoInfoRightExifFValChk",
    "PhotoInfoRightExifISOChk",
    "PhotoInfoRightExifCameraChk",
    "PhotoInfoRightExifFlashChk",
    "PhotoInfoRightFileDateChk",
    "PageTitleNoneChk",
    "PageTitleImageChk",
    "PageTitleImageVarnoChk",
    "PageTitleImageCustomChk",
    "PageTitleFolderChk",
    "PageTitleTextChk",
    "PageNumNoneChk",
    "PageNumSheetXXChk",
    "PageNumXXXXChk",
    "PageNumXXChk",
    "PagePageXXOfXXChk",
    "RollMarginSetChk",
    "RollMarginPreSetChk",
    "RollMarginFollowingSetChk",
    "RollPageCutGuideNoneChk",
    "RollPageCutGuideCropChk",
    "RollPageCutGuideSolidChk",
    "RollPageCutGuidePointChk",
    "ImageTitleStringChk",
};

struct PaperName {
    const char* name;
    int type;
};
// PaperTypeFromName compares these names whole and case-sensitively, so "a4" is not found. Blanks
// outside quotes are gone from a value before the lookup, so a name containing a blank could not
// match.
const PaperName kPapers[] = {
    {"HAGAKI", 1},     {"A6", 2},      {"4x6", 3},    {"A4", 4},     {"A3", 5},       {"A3N", 6},
    {"R89", 7},        {"R100", 8},    {"RA4", 9},    {"RA3N", 10},  {"R5IN", 11},    {"R4IN", 12},
    {"Panoramic", 13}, {"Letter", 14}, {"5x8", 15},   {"5x7", 16},   {"100x150", 17}, {"3.5x5", 18},
    {"4x6NP", 19},     {"8x10", 20},   {"11x14", 21}, {"11x17", 22},
};

// Each row is top, bottom, left, right, the order in which Read compares it. Read takes a file's
// margins only when all four numbers equal one row; the fallback margins it sets otherwise are
// themselves rows of this table.
const int kMarginSets[8][4] = {
    {42, 42, 42, 42}, {42, 198, 42, 42},    {-42, -72, -36, -36}, {-42, -72, -50, -50},
    {0, 0, -36, -36}, {-36, -36, -36, -36}, {42, 42, -36, -36},   {42, 198, -36, -36},
};

// The whole file as text, with CR LF CR appended so the last line always ends.
bool LoadText(const char* path, std::string* text)
{
    // Layout files are small text files: only a regular file within the layout cap is read.
    if (FsReadInputFile(path, FsInputKind::Layout, text) != FsInputResult::Read)
        return false;
    // A NUL inside the text would end every C-string step early; treat it as a line end.
    for (char& c : *text)
        if (c == '\0')
            c = '\n';
    text->append("\r\n\r");
    return true;
}

// The longest section name a layout file may use.
constexpr int kMaxSectionName = 32;

// A section line's name, inner blanks kept; false when malformed or empty.
bool ReadSectionName(char* name, const char* line)
{
    return DefParseSection(name, line, kMaxSectionName, DEF_SECTION_KEEP_INNER_BLANKS) == 0 &&
           name[0] != '\0';
}

// A value with its comment cut and the blanks outside quotes removed; with `escaped`, a quote
// right after '%' does not open or close a quoted run.
void CleanValue(char* out, const char* value, bool escaped)
{
    // The line is copied first because both steps edit the text in place. They get the same escape
    // character so that they agree on where a quoted run ends; otherwise a ';' or blank inside a
    // text could be judged differently by the two.
    CopyString(out, kDefLineBytes, value);
    const char escape = escaped ? '%' : '\0';
    DefCutComment(out, escape);
    DefDropBlanks(out, escape);
}

// A cursor over the comma-separated fields of a cleaned value.
class Fields
{
  public:
    explicit Fields(const char* text) : p_(text) {}
    bool AtEnd() const { return *p_ == '\0'; }
    // The text of the next unquoted field.
    std::string Raw()
    {
        // The comma after the field is consumed but not returned, so "1,,2" gives "1", an empty
        // field and "2". A comma at the very end leaves the cursor at the end, so "1," looks the
        // same to AtEnd as "1".
        const char* start = p_;
        while (*p_ && *p_ != ',')
            ++p_;
        std::string s(start, p_ - start);
        if (*p_ == ',')
            ++p_;
        return s;
    }
    bool Int(int* out)
    {
        // Only running out of text fails here. An empty field between two commas still counts as
        // present and goes to ParseLayoutNumber, so a caller that needs a real digit must look at
        // the field itself, as the HdMargines branch does.
        if (AtEnd())
            return false;
        *out = ParseLayoutNumber(Raw().c_str());
        return true;
    }
    // Quoted text into a bounded field; with `escaped`, '%' makes the next character literal
    // while the closing quote is sought (the '%' stays).
    bool Quoted(char* out, size_t size, bool escaped = false)
    {
        if (*p_ != '"')
            return false;
        ++p_;
        std::string s;
        while (*p_ && *p_ != '"') {
            // The '%' and the character after it are copied as a pair, so a quote in that place
            // does not end the text: "a%"b" yields a%"b. A '%' that is the last character of the
            // value has no partner and is copied alone.
            if (escaped && *p_ == '%' && p_[1] != '\0') {
                s.push_back(*p_++);
            }
            s.push_back(*p_++);
        }
        if (*p_ != '"')
            return false;
        ++p_;
        // After the closing quote only a comma or the end of the value may follow, so "a"b is
        // refused. The output is written after this check, which leaves it untouched on every
        // failure; an empty pair of quotes succeeds with empty text.
        if (*p_ == ',')
            ++p_;
        else if (*p_ != '\0')
            return false;
        CopyString(out, size, s.c_str());
        return true;
    }
    bool Rect(RECT* r, bool* bottomWord = nullptr)
    {
        if (!Int(&r->left) || !Int(&r->top) || !Int(&r->right) || AtEnd())
            return false;
        // The fourth field may be a word instead of a number. One starting with 'N' becomes a
        // bottom of 0, which the picture records then treat as an open side; one starting with 'L'
        // or 'P' refuses the rectangle. The end test before this line makes a missing fourth field
        // a failure too.
        std::string b = Raw();
        if (!b.empty() && (b[0] == 'L' || b[0] == 'P'))
            return false;
        if (!b.empty() && b[0] == 'N') {
            r->bottom = 0;
            if (bottomWord)
                *bottomWord = true;
        } else {
            r->bottom = ParseLayoutNumber(b.c_str());
        }
        return true;
    }
    bool Color(uint8_t c[3])
    {
        for (int i = 0; i < 3; ++i) {
            int v = 0;
            if (!Int(&v))
                return false;
            // The cast keeps the low eight bits, so 255 stays 255 while 256 becomes 0 and -1
            // becomes 255. Components are not range-checked, and the ones already stored stay
            // changed if a later one is missing.
            c[i] = static_cast<uint8_t>(v);
        }
        return true;
    }

  private:
    const char* p_;
};

bool InLayoutRange(int v)
{
    return v >= -kMaxLayoutExtent && v <= kMaxLayoutExtent;
}

bool RecordInLayoutRange(const LayoutDrawRecord& r)
{
    // All these fields are checked whatever the record's kind, so the ones a kind does not fill
    // must start out within the range as well. A new coordinate or extent field has to be added to
    // this list to be covered.
    for (int v : {r.rect.left, r.rect.top, r.rect.right, r.rect.bottom, r.clip.left, r.clip.top,
                  r.clip.right, r.clip.bottom, r.x1, r.y1, r.x2, r.y2, r.width, r.size, r.shadowX,
                  r.shadowY})
        if (!InLayoutRange(v))
            return false;
    return true;
}

bool DefinitionInLayoutRange(const LayoutDefinition& d)
{
    // Roll length and capacity must also not be negative, while coordinates may be, since records
    // can lie at negative positions. The check runs once in Read after parsing, so the single key
    // parsers do not need to test the limits.
    if (d.rollLength < 0 || d.capacity < 0 || !InLayoutRange(d.rollLength) ||
        !InLayoutRange(d.capacity))
        return false;
    for (const auto* records : {&d.pageRecords, &d.appRecords})
        for (const LayoutDrawRecord& r : *records)
            if (!RecordInLayoutRange(r))
                return false;
    return true;
}

int FlagWord(const char* v)
{
    // Only the first letter decides: a word starting with a capital 'E' sets the flag, and any
    // other word, including an empty one, clears it.
    return v[0] == 'E' ? 1 : 0;
}
int OnOffWord(const char* v)
{
    // The second letter tells the words apart: "OFF" has 'F' there and gives 0, "ON" has 'N' and
    // gives 1. Any other word, and an empty value, also counts as on. Testing the first letter
    // beforehand keeps an empty value from being read past its terminator.
    return v[0] != '\0' && v[1] == 'F' ? 0 : 1;
}

// Quoted text of a whole value into a field, or empty when it is not quoted.
void QuotedOrEmpty(char* out, size_t size, const char* value)
{
    Fields f(value);
    if (!f.Quoted(out, size))
        out[0] = '\0';
}

// Returned by a key-group parser for a key outside its group.
constexpr int kOtherKey = -1;

struct Letter {
    char letter;
    int value;
};
struct Word {
    const char* word;
    int value;
};

// The value listed for the first letter of v (out unchanged and false when none is).
bool ByLetter(int* out, const char* v, std::initializer_list<Letter> table)
{
    for (const Letter& l : table) {
        if (v[0] == l.letter) {
            *out = l.value;
            return true;
        }
    }
    return false;
}

// The value listed for the whole of v (out unchanged and false when none is).
bool ByWord(int* out, const char* v, std::initializer_list<Word> table)
{
    for (const Word& w : table) {
        if (std::strcmp(v, w.word) == 0) {
            *out = w.value;
            return true;
        }
    }
    return false;
}

// The frame options set by an "ON" / "OFF" word.
struct OnOffKey {
    const char* key;
    int option;
};
const OnOffKey kOnOffFrameOptions[] = {
    {"CutTrimVal", OPT_CUT_TRIM},
    {"CutTrimPanoVal", OPT_CUT_TRIM_PANO},
    {"CutTrimRotateVal", OPT_CUT_TRIM_ROTATE},
    {"PhotoInfoLeftTitleAutoPrintVal", OPT_LEFT_TITLE_AUTO},
    {"PhotoInfoRightExifExpVal", OPT_RIGHT_EXP},
    {"PhotoInfoRightExifFValVal", OPT_RIGHT_FVAL},
    {"PhotoInfoRightExifISOVal", OPT_RIGHT_ISO},
    {"PhotoInfoRightExifCameraVal", OPT_RIGHT_CAMERA},
    {"PhotoInfoRightExifFlashVal", OPT_RIGHT_FLASH},
};

} // namespace

int ParseLayoutNumber(const char* text)
{
    return ParseDecimal(text);
}

// Returns 1 with the type set, or 0 with the type left as it was. Both the full read and the
// catalogue scan refuse the file on 0.
int PaperTypeFromName(int* type, const char* name)
{
    for (const PaperName& p : kPapers) {
        if (std::strcmp(p.name, name) == 0) {
            *type = p.type;
            return 1;
        }
    }
    return 0;
}

const char* LayoutCapabilityName(int index)
{
    // An index outside the table gives an empty string instead of a null pointer, so the result
    // can be used as text without a check.
    return index >= 0 && index < kLayoutCapabilityCount ? kCapabilityNames[index] : "";
}

UtilKVT::UtilKVT(const char* path, const char* application, const char* root)
{
    if (path != nullptr && *path != '\0') {
        CopyString(path_, sizeof(path_), path);
        GetParentFolder(folder_, sizeof(folder_), path_);
    }
    // The folder must be worked out before this line, because it serves as the root when the
    // caller gives none. In that case ResolvePath receives the layout file's own folder both as
    // root and as base.
    CopyString(root_, sizeof(root_), root != nullptr && *root != '\0' ? root : folder_);
    CopyString(application_, sizeof(application_), application ? application : "");
}

UtilKVT::~UtilKVT()
{
    // The definition that Read hands out belongs to this object. Callers must not delete it, nor
    // keep the pointer after the reader is gone.
    delete definition_;
}

int UtilKVT::GetFolder(char* out, size_t size)
{
    CopyString(out, size, GetSharedLayoutFolder().c_str());
    return 1;
}

int UtilKVT::GetExtension(char* out, size_t size)
{
    CopyString(out, size, "KVF");
    return 1;
}

int UtilKVT::ResolvePath(char* out, size_t size, const char* rel) const
{
    out[0] = '\0';
    // An empty path in the file is valid and means that no file is named: the result is 1 with
    // empty output. For other paths the helper's 0 for success is turned into this class's 1.
    if (rel[0] == '\0')
        return 1;
    return ResolveConfinedPath(out, size, root_, folder_, rel, '\\') == 0 ? 1 : 0;
}

// This must run before Parse, because many option keys leave their field alone when the word is
// not known, and what remains is the value set here. The numbers are those of the word tables in
// the option parsers: 12 is the 'S' of CutPrintSizeVal, 14 the 'I' of PhotoInfoVal, and -1 stands
// for none.
void UtilKVT::SetDefaults()
{
    LayoutDefinition* d = definition_;
    // No header word yields -1 for the direction, so Read can tell from it that HdDirection was
    // absent and refuse the file.
    d->direction = -1;
    d->groupNo = kNoGroupOrOrder;
    d->orderNo = kNoGroupOrOrder;
    int* o = d->frameOptions;
    o[OPT_CUT_TRIM] = 1;
    o[OPT_CUT_TRIM_PANO] = 0;
    o[OPT_CUT_TRIM_ROTATE] = 0;
    o[OPT_CUT_PRINT_SIZE] = 12;
    o[OPT_CUT_GUIDE] = -1;
    o[OPT_PHOTO_INFO] = 14;
    o[OPT_LEFT] = -1;
    o[OPT_LEFT_NUM_ORDER] = 21;
    o[OPT_LEFT_TITLE_AUTO] = 1;
    o[OPT_RIGHT] = -1;
    d->pageTitleVal = -1;
    d->pageTitleImageVal = 29;
    d->pageNumVal = -1;
    d->rollPageCutGuide = -1;
    // By position in kCapabilityNames these are RollMarginSetChk (39) and the four
    // RollPageCutGuide flags (42 to 45). A file that does not mention them has them on, and one
    // that does can still clear them.
    for (int i : {39, 42, 43, 44, 45})
        d->capabilities[i] = 1;
}

int UtilKVT::Read(LayoutDefinition** out)
{
    if (path_[0] == '\0')
        return 0;
    if (definition_ != nullptr) {
        *out = definition_;
        return 1;
    }
    definition_ = new (std::nothrow) LayoutDefinition();
    if (definition_ == nullptr)
        return 0;
    *out = definition_;
    std::string text;
    if (!LoadText(path_, &text))
        return readResult_ = 0;
    SetDefaults();
    int result = Parse(text.c_str());
    LayoutDefinition* d = definition_;
    d->unitsPerInch = 360;
    // These conditions can only be judged once the whole file is read, since a missing section or
    // key raises no error in Parse. The header and page sections must both have occurred, but the
    // records may come from either list, so an empty page section is accepted if the application
    // section holds a record.
    if (!entered_[SEC_HEADER] || !entered_[SEC_PAGE] || d->direction == -1 ||
        d->paperName[0] == '\0' || (d->pageRecords.empty() && d->appRecords.empty()) ||
        !DefinitionInLayoutRange(*d))
        result = 0;
    bool accepted = false;
    for (const auto& set : kMarginSets)
        if (d->marginTop == set[0] && d->marginBottom == set[1] && d->marginLeft == set[2] &&
            d->marginRight == set[3])
            accepted = true;
    // Unlisted margins are replaced, not refused. The first letter of the paper name picks the
    // set: 42,100,42,42 on "A4" becomes 42,198,42,42, while on "R89" it becomes 0,0,-36,-36.
    // Margins equal to any row are kept, whatever the paper.
    if (!accepted) {
        if (d->paperName[0] == 'R') {
            d->marginTop = 0, d->marginBottom = 0, d->marginLeft = -36, d->marginRight = -36;
        } else {
            d->marginTop = 42, d->marginBottom = 198, d->marginLeft = 42, d->marginRight = 42;
        }
    }
    return readResult_ = result;
}

// Walks the text line by line and stops with 0 at the first line that is refused, so the
// definition may then be partly filled. The end is found with strlen, which covers the whole file
// because LoadText has turned inner NULs into line ends.
int UtilKVT::Parse(const char* text)
{
    const char* cursor = text;
    const char* const end = text + std::strlen(text);
    char line[kDefLineBytes];
    char key[kDefLineBytes];
    char value[kDefLineBytes];
    while (cursor < end) {
        DefNextToken(line, &cursor, end);
        if (line[0] == '\0' || line[0] == ';')
            continue;
        if (line[0] == '[') {
            char name[kMaxSectionName + 1];
            if (!ReadSectionName(name, line) || EnterSection(name) != 1)
                return 0;
            continue;
        }
        const char* separator = DefSplitKeyLine(key, sizeof(key), line);
        if (separator == nullptr)
            return 0;
        // The value is cleaned with the separator still in front, which is why DispatchKey skips
        // one character. Only DrawStrings carries text in which '%' protects a quote; the same
        // rule is applied again when ParsePageRecord reads that text through Quoted.
        CleanValue(value, separator, std::strcmp(key, "DrawStrings") == 0);
        if (DispatchKey(key, value) != 1)
            return 0;
    }
    return 1;
}

int UtilKVT::EnterSection(const char* name)
{
    Section s = SEC_NONE;
    if (std::strcmp(name, "HEADER") == 0) {
        // The header has to come first, because later sections use what it sets: the direction
        // decides how an open picture is marked, and HdApplication decides whether the application
        // section is admitted.
        if (entered_[SEC_PAGE] || entered_[SEC_APP])
            return 0;
        s = SEC_HEADER;
    } else if (std::strcmp(name, "PAGE") == 0) {
        // The page and application sections may follow the header in either order. The latter
        // needs its name to equal both the name given to the constructor and the file's own
        // HdApplication, and any other section name refuses the file.
        s = SEC_PAGE;
    } else if (application_[0] != '\0' && std::strcmp(name, application_) == 0 &&
               std::strcmp(name, definition_->application) == 0) {
        s = SEC_APP;
    } else {
        return 0;
    }
    // Each section may occur once, and nothing but the header may be entered before the header.
    // The state is changed only after this test, so a refused name leaves the current section as
    // it was.
    if (entered_[s] || (s != SEC_HEADER && !entered_[SEC_HEADER]))
        return 0;
    entered_[s] = true;
    section_ = s;
    return 1;
}

int UtilKVT::DispatchKey(const char* key, const char* value)
{
    switch (section_) {
    case SEC_HEADER:
        return ParseHeaderKey(key, value + 1);
    case SEC_PAGE: {
        // Page records are enclosed, so one character is cut from each end: the separator in front
        // and the closing character behind. The test for an empty string is needed because
        // pop_back on one is undefined.
        std::string v(value + 1);
        if (!v.empty())
            v.pop_back();
        return ParsePageRecord(key, v.c_str());
    }
    case SEC_APP:
        return ParseApplicationKey(key, value + 1);
    default:
        return 1;
    }
}

// Returns 1 when the key is stored and 0 when its value is malformed. Unlike the application
// section, which passes over unknown keys, an unknown key here also gives 0 and so refuses the
// whole file.
int UtilKVT::ParseHeaderKey(const char* key, const char* v)
{
    LayoutDefinition* d = definition_;
    Fields f(v);
    auto possible = [&](int* out) {
        if (std::strcmp(v, "Possible") == 0)
            *out = 1;
        else if (std::strcmp(v, "Impossible") == 0)
            *out = 0;
        else
            return 0;
        return 1;
    };
    if (std::strcmp(key, "HdRevision") == 0) {
        // The value is split at the first dot, so "01.20" hands "01" to the major and "20" to the
        // minor number. The digit count is not checked here; GetRevision is the one that insists
        // on two digits on each side.
        const char* dot = std::strchr(v, '.');
        if (dot == nullptr)
            return 0;
        d->revisionMajor = ParseLayoutNumber(std::string(v, dot - v).c_str());
        d->revisionMinor = ParseLayoutNumber(dot + 1);
        return 1;
    }
    if (std::strcmp(key, "HdAuthor") == 0)
        return f.Quoted(d->author, sizeof(d->author)) ? 1 : 0;
    if (std::strcmp(key, "HdCopyright") == 0)
        return f.Quoted(d->rights, sizeof(d->rights)) ? 1 : 0;
    if (std::strcmp(key, "HdCopyFlag") == 0)
        return possible(&d->copyFlag);
    if (std::strcmp(key, "HdChangeFlag") == 0)
        return possible(&d->changeFlag);
    if (std::strcmp(key, "HdKeyWord") == 0)
        return f.Quoted(d->keyword, sizeof(d->keyword)) ? 1 : 0;
    if (std::strcmp(key, "HdTitle") == 0)
        return f.Quoted(d->title, sizeof(d->title)) ? 1 : 0;
    if (std::strcmp(key, "HdComment") == 0)
        return f.Quoted(d->comment, sizeof(d->comment)) ? 1 : 0;
    if (std::strcmp(key, "HdDirection") == 0) {
        if (std::strcmp(v, "Horizontal") == 0)
            d->direction = 3;
        else if (std::strcmp(v, "Vertical") == 0)
            d->direction = 2;
        else
            return 0;
        return 1;
    }
    if (std::strcmp(key, "HdSound") == 0 || std::strcmp(key, "HdThumbnail") == 0) {
        char rel[512];
        if (!f.Quoted(rel, sizeof(rel)))
            return 0;
        // The two keys first differ in their third letter, 'S' for the sound and 'T' for the
        // thumbnail. The size 512 is passed for either target, so both fields must hold at least
        // that many bytes.
        char* target = key[2] == 'S' ? d->soundPath : d->thumbnailPath;
        return ResolvePath(target, 512, rel);
    }
    if (std::strcmp(key, "HdCapacity") == 0) {
        d->capacity = ParseLayoutNumber(v);
        return 1;
    }
    if (std::strcmp(key, "HdPhysicalPaperSize") == 0) {
        if (!PaperTypeFromName(&d->paperType, v))
            return 0;
        // The name is kept beside its number because Read needs it: an empty name refuses the
        // file, and its first letter chooses the fallback margins.
        CopyString(d->paperName, sizeof(d->paperName), v);
        return 1;
    }
    if (std::strcmp(key, "HdMargines") == 0) {
        int m[4];
        for (int& x : m) {
            if (f.AtEnd())
                return 0;
            std::string s = f.Raw();
            // A margin must start with a digit or a minus sign, so an empty field or a word is
            // refused before conversion. The order is top, bottom, left, right: "42,198,42,42"
            // sets the bottom margin to 198. The definition is written only when all four are
            // read.
            if (s.empty() || !((s[0] >= '0' && s[0] <= '9') || s[0] == '-'))
                return 0;
            x = ParseLayoutNumber(s.c_str());
        }
        d->marginTop = m[0], d->marginBottom = m[1], d->marginLeft = m[2], d->marginRight = m[3];
        return 1;
    }
    if (std::strcmp(key, "HdRollPaperLength") == 0) {
        if (!(v[0] >= '0' && v[0] <= '9'))
            return 0;
        d->rollLength = ParseLayoutNumber(v);
        return 1;
    }
    if (std::strcmp(key, "HdApplication") == 0)
        return f.Quoted(d->application, sizeof(d->application)) ? 1 : 0;
    return 0;
}

int UtilKVT::ParsePageRecord(const char* key, const char* v)
{
    LayoutDefinition* d = definition_;
    if (d->pageRecords.size() >= kMaxLayoutRecords)
        return 0;
    // The record is built in a local and appended only when every field has been read, so a
    // refused line leaves the list as it was. Fields are consumed strictly in file order, which
    // makes the order of the calls in each condition part of the format.
    LayoutDrawRecord r;
    CopyString(r.name, sizeof(r.name), key);
    Fields f(v);
    char rel[512];
    if (std::strcmp(key, "DrawPicture") == 0) {
        r.kind = LAYOUT_RECORD_PICTURE;
        if (!f.Quoted(rel, sizeof(rel)) || !ResolvePath(r.path, sizeof(r.path), rel) ||
            !f.Int(&r.photo) || !f.Rect(&r.rect) || !f.Int(&r.rotation) || !f.Int(&r.fit) ||
            !f.Int(&r.spare))
            return 0;
        // A bottom of 0, written as a number or as a word starting with 'N', marks the picture as
        // open on one side. The header's direction picks the flag: 3, Horizontal, sets
        // horizontalOpen and anything else sets verticalOpen.
        if (r.rect.bottom == 0) {
            if (d->direction == 3)
                r.horizontalOpen = 1;
            else
                r.verticalOpen = 1;
        }
    } else if (std::strcmp(key, "DrawLine") == 0) {
        r.kind = LAYOUT_RECORD_LINE;
        if (!f.Int(&r.x1) || !f.Int(&r.y1) || !f.Int(&r.x2) || !f.Int(&r.y2) || !f.Int(&r.width) ||
            !f.Color(r.color))
            return 0;
        // Only level and upright lines are accepted: from 0,0 to 100,0 passes, while from 0,0 to
        // 100,5 is refused.
        if (r.x1 != r.x2 && r.y1 != r.y2)
            return 0;
    } else if (std::strcmp(key, "DrawStrings") == 0) {
        r.kind = LAYOUT_RECORD_STRINGS;
        if (!f.Quoted(rel, sizeof(rel)) || !ResolvePath(r.path, sizeof(r.path), rel) ||
            !f.Int(&r.photo) || !f.Quoted(r.text, sizeof(r.text), true) || !f.Rect(&r.rect) ||
            !f.Int(&r.rotation) || !f.Quoted(r.font, sizeof(r.font)) || !f.Int(&r.large) ||
            !f.Color(r.color))
            return 0;
    } else {
        return 0;
    }
    d->pageRecords.push_back(r);
    return 1;
}

// Reads the picture form that has no photo number between the path and the rectangle, so that
// field keeps its initial value. It sets no open flags for a bottom of 0, and the caller's record
// is written only on success.
int UtilKVT::ParseOldPictureRecord(const char* v, LayoutDrawRecord* out) const
{
    LayoutDrawRecord r;
    CopyString(r.name, sizeof(r.name), "DrawPicture");
    r.kind = LAYOUT_RECORD_PICTURE;
    Fields f(v);
    char rel[512];
    if (!f.Quoted(rel, sizeof(rel)) || !ResolvePath(r.path, sizeof(r.path), rel) ||
        !f.Rect(&r.rect) || !f.Int(&r.rotation) || !f.Int(&r.fit) || !f.Int(&r.spare))
        return 0;
    *out = r;
    return 1;
}

int UtilKVT::ParseApplicationKey(const char* key, const char* v)
{
    if (std::strcmp(key, "PhotoInfo") == 0 || std::strcmp(key, "PageInfo") == 0 ||
        std::strcmp(key, "DrawPictureWithClip") == 0)
        return ParseApplicationRecord(key, v);
    // Each group parser answers 1 for a key it took, 0 for a value that refuses the file, or
    // kOtherKey to pass the key on. ParseCatalogueKey must stay last: it returns 1 for whatever
    // reaches it, so kOtherKey never gets back to Parse, which would treat it as a failure.
    int rc = ParseFrameOptionKey(key, v);
    if (rc == kOtherKey)
        rc = ParsePageOptionKey(key, v);
    if (rc == kOtherKey)
        rc = ParseRollOptionKey(key, v);
    if (rc == kOtherKey)
        rc = ParseCatalogueKey(key, v);
    return rc;
}

int UtilKVT::ParseApplicationRecord(const char* key, const char* v)
{
    LayoutDefinition* d = definition_;
    if (d->appRecords.size() >= kMaxLayoutRecords)
        return 0;
    LayoutDrawRecord r;
    CopyString(r.name, sizeof(r.name), key);
    Fields f(v);
    if (std::strcmp(key, "DrawPictureWithClip") == 0) {
        char rel[512];
        r.kind = LAYOUT_RECORD_PICTURE_CLIP;
        if (!f.Quoted(rel, sizeof(rel)) || !ResolvePath(r.path, sizeof(r.path), rel) ||
            !f.Int(&r.photo) || !f.Rect(&r.rect) || !f.Rect(&r.clip) || !f.Int(&r.rotation) ||
            !f.Int(&r.fit) || !f.Int(&r.spare))
            return 0;
        // Here the bottom itself picks the open side and the header's direction plays no part: 0
        // opens it vertically and -1 horizontally. The -1 is then reset to 0, so both open forms
        // leave with the same bottom and differ only in the flag.
        if (r.rect.bottom == 0)
            r.verticalOpen = 1;
        else if (r.rect.bottom == -1) {
            r.horizontalOpen = 1;
            r.rect.bottom = 0;
        }
    } else {
        const bool photoInfo = std::strcmp(key, "PhotoInfo") == 0;
        r.kind = photoInfo ? LAYOUT_RECORD_PHOTOINFO : LAYOUT_RECORD_PAGEINFO;
        const std::string type = f.Raw();
        // Only the leading letters of the type field count, so "IL" followed by more text still
        // gives 4. PhotoInfo names a photo right after the type; PageInfo has no such field, and
        // from the alignment on the two share one layout.
        if (photoInfo) {
            // Inside or outside the frame, left or right: the first two letters.
            if (!ByWord(&r.type, type.substr(0, 2).c_str(),
                        {{"IL", 4}, {"IR", 5}, {"OL", 6}, {"OR", 7}}) ||
                !f.Int(&r.photo))
                return 0;
        } else if (!ByLetter(&r.type, type.c_str(), {{'L', 8}, {'R', 9}})) {
            return 0;
        }
        if (!f.Int(&r.align) || !f.Rect(&r.rect) || !f.Int(&r.rotation) ||
            !f.Quoted(r.font, sizeof(r.font)) || !f.Int(&r.size) || !f.Color(r.color) ||
            !f.Int(&r.shadowX) || !f.Int(&r.shadowY) || !f.Color(r.shadowColor) ||
            !f.Color(r.extraColor) || !f.Int(&r.extra))
            return 0;
    }
    d->appRecords.push_back(r);
    return 1;
}

// Options whose words differ in the first letter are matched by that letter. The left and right
// photo info options need whole words, because NONE and NUM, or EXIFDATE and EXIFINFO, start
// alike. Values are cleaned but not case-folded, so the words must be in capitals.
int UtilKVT::ParseFrameOptionKey(const char* key, const char* v)
{
    int* o = definition_->frameOptions;
    for (const OnOffKey& k : kOnOffFrameOptions) {
        if (std::strcmp(key, k.key) == 0) {
            o[k.option] = OnOffWord(v);
            return 1;
        }
    }
    // A word not listed leaves the option as it is, except where the option has no such
    // default and the file is refused.
    if (std::strcmp(key, "CutPrintSizeVal") == 0)
        ByLetter(&o[OPT_CUT_PRINT_SIZE], v, {{'O', 11}, {'S', 12}, {'I', 14}});
    else if (std::strcmp(key, "CutCutGuideVal") == 0)
        ByLetter(&o[OPT_CUT_GUIDE], v, {{'N', -1}, {'C', 15}, {'S', 16}});
    else if (std::strcmp(key, "PhotoInfoVal") == 0)
        return ByLetter(&o[OPT_PHOTO_INFO], v, {{'I', 14}, {'N', -1}, {'O', 13}}) ? 1 : 0;
    else if (std::strcmp(key, "PhotoInfoLeftVal") == 0)
        ByWord(&o[OPT_LEFT], v, {{"NONE", -1}, {"NUM", 18}, {"FILENAME", 19}, {"TITLE", 20}});
    else if (std::strcmp(key, "PhotoInfoLeftNumOrderVal") == 0)
        return ByLetter(&o[OPT_LEFT_NUM_ORDER], v, {{'A', 21}, {'N', -1}, {'S', 22}}) ? 1 : 0;
    else if (std::strcmp(key, "PhotoInfoRightVal") == 0)
        ByWord(&o[OPT_RIGHT], v,
               {{"NONE", -1}, {"EXIFDATE", 23}, {"EXIFINFO", 24}, {"FILEDATE", 25}});
    else
        return kOtherKey;
    return 1;
}

// Unknown words leave the default in place, but the two text keys behave differently: a value that
// is not properly quoted empties the field. PageNumVal is matched by whole word because XXXX and
// XX begin with the same letters.
int UtilKVT::ParsePageOptionKey(const char* key, const char* v)
{
    LayoutDefinition* d = definition_;
    if (std::strcmp(key, "ImageTitleString") == 0) {
        QuotedOrEmpty(d->imageTitleString, sizeof(d->imageTitleString), v);
    } else if (std::strcmp(key, "PageTitleVal") == 0) {
        ByLetter(&d->pageTitleVal, v, {{'I', 26}, {'F', 27}, {'T', 28}, {'N', -1}});
    } else if (std::strcmp(key, "PageTitleImageVal") == 0) {
        ByLetter(&d->pageTitleImageVal, v, {{'E', 29}, {'C', 30}, {'N', -1}});
    } else if (std::strcmp(key, "PageTitleCustumVal") == 0) {
        // Only a quoted picture path replaces the standard one.
        if (v[0] == '"') {
            char rel[512];
            Fields f(v);
            if (!f.Quoted(rel, sizeof(rel)))
                return 0;
            return ResolvePath(d->pageTitleCustom, sizeof(d->pageTitleCustom), rel);
        }
    } else if (std::strcmp(key, "PageTextVal") == 0) {
        QuotedOrEmpty(d->pageText, sizeof(d->pageText), v);
    } else if (std::strcmp(key, "PageNumVal") == 0) {
        ByWord(&d->pageNumVal, v,
               {{"NONE", -1}, {"SHEETXX", 31}, {"XXXX", 32}, {"XX", 33}, {"PAGEXXOFXX", 34}});
    } else {
        return kOtherKey;
    }
    return 1;
}

// The cut guide uses the same numbers as CutCutGuideVal, with 17 added for 'P', but it is
// stricter: a word starting with any other letter refuses the file instead of keeping the default.
int UtilKVT::ParseRollOptionKey(const char* key, const char* v)
{
    LayoutDefinition* d = definition_;
    if (std::strcmp(key, "RollMarginSetVal") == 0)
        d->rollMarginSet = OnOffWord(v);
    else if (std::strcmp(key, "RollMarginPreSetVal") == 0)
        QuotedOrEmpty(d->rollMarginPre, sizeof(d->rollMarginPre), v);
    else if (std::strcmp(key, "RollMarginFollowingSetVal") == 0)
        QuotedOrEmpty(d->rollMarginFollowing, sizeof(d->rollMarginFollowing), v);
    else if (std::strcmp(key, "RollPageCutGuideVal") == 0)
        return ByLetter(&d->rollPageCutGuide, v, {{'C', 15}, {'N', -1}, {'P', 17}, {'S', 16}}) ? 1
                                                                                               : 0;
    else
        return kOtherKey;
    return 1;
}

int UtilKVT::ParseCatalogueKey(const char* key, const char* v)
{
    LayoutDefinition* d = definition_;
    if (std::strcmp(key, "UniqueNo") == 0)
        d->uniqueNo = ParseLayoutNumber(v);
    else if (std::strcmp(key, "GroupNo") == 0)
        d->groupNo = ParseLayoutNumber(v);
    else if (std::strcmp(key, "OrderNo") == 0)
        d->orderNo = ParseLayoutNumber(v);
    else {
        // The capability flags; a key this reader does not know is passed over.
        for (int i = 0; i < kLayoutCapabilityCount; ++i)
            if (std::strcmp(key, kCapabilityNames[i]) == 0)
                d->capabilities[i] = FlagWord(v);
    }
    return 1;
}

// Scans the file afresh without touching the stored definition, and is more lenient than Read:
// section order and repeats are not checked, unknown sections are skipped, and page records are
// never parsed. A key that is absent leaves its field at the reset value; the output is not
// touched if the file cannot be loaded.
int UtilKVT::ReadSummary(LayoutSummary* out)
{
    std::string text;
    if (path_[0] == '\0' || !LoadText(path_, &text))
        return 0;
    *out = LayoutSummary();
    out->kind = 1;
    CopyString(out->layoutPath, sizeof(out->layoutPath), path_);
    const char* cursor = text.c_str();
    const char* const end = cursor + text.size();
    char line[kDefLineBytes];
    char clean[kDefLineBytes];
    char key[kDefLineBytes];
    Section state = SEC_NONE;
    int appKeys = 0;
    while (cursor < end) {
        DefNextToken(line, &cursor, end);
        if (line[0] == '\0' || line[0] == ';')
            continue;
        if (line[0] == '[') {
            // Section names keep their inner blanks, as the full read compares them.
            char name[kMaxSectionName + 1];
            if (!ReadSectionName(name, line))
                return 0;
            if (std::strcmp(name, "HEADER") == 0)
                state = SEC_HEADER;
            else if (application_[0] != '\0' && std::strcmp(name, application_) == 0)
                state = SEC_APP;
            else
                state = SEC_NONE;
            continue;
        }
        // The whole line is cleaned before its key is looked at, so the prefix tests below see no
        // blanks. No escape is needed because the one key that uses it, DrawStrings, is not read
        // here.
        CleanValue(clean, line, false);
        if (state == SEC_HEADER && std::strncmp(clean, "Hd", 2) == 0) {
            // Keys are told apart by prefix. The title is tested first because HdTitle also has
            // the 'T' that marks the thumbnail, and "HdRo" is long enough to keep HdRevision out.
            // Header lines that fit none of the five are skipped without being split.
            const bool title = std::strncmp(clean, "HdTi", 4) == 0;
            const bool thumb = !title && std::strlen(clean) > 3 && clean[2] == 'T';
            const bool dir = std::strncmp(clean, "HdD", 3) == 0;
            const bool roll = std::strncmp(clean, "HdRo", 4) == 0;
            const bool paper = std::strncmp(clean, "HdP", 3) == 0;
            if (!(title || thumb || dir || roll || paper))
                continue;
            const char* separator = DefSplitKeyLine(key, sizeof(key), clean);
            if (separator == nullptr)
                return 0;
            const char* v = separator + 1;
            Fields f(v);
            if (title) {
                if (!f.Quoted(out->title, sizeof(out->title)))
                    return 0;
            } else if (thumb) {
                char rel[512];
                if (!f.Quoted(rel, sizeof(rel)) ||
                    !ResolvePath(out->thumbnailPath, sizeof(out->thumbnailPath), rel))
                    return 0;
            } else if (dir) {
                // Only an initial 'H' counts as horizontal; every other word gives 0, where the
                // full read accepts just the two exact words.
                out->horizontal = v[0] == 'H' ? 1 : 0;
            } else if (roll) {
                out->rollLength = ParseLayoutNumber(v);
            } else if (!PaperTypeFromName(&out->paperType, v)) {
                return 0;
            }
        } else if (state == SEC_APP && appKeys < 3 &&
                   (clean[0] == 'G' || clean[0] == 'O' || clean[0] == 'U')) {
            // Only the catalogue's three keys count, told by the text before any '='.
            const std::string before(clean, std::strcspn(clean, "="));
            if (before != "GroupNo" && before != "OrderNo" && before != "UniqueNo")
                continue;
            const char* separator = DefSplitKeyLine(key, sizeof(key), clean);
            if (separator == nullptr)
                return 0;
            const int n = ParseLayoutNumber(separator + 1);
            // The first letter is enough here, since the exact names were checked above. Repeats
            // use up the limit of three as well: after GroupNo twice and UniqueNo once, a
            // following OrderNo is no longer read.
            if (key[0] == 'G')
                out->groupNo = n;
            else if (key[0] == 'O')
                out->orderNo = n;
            else
                out->uniqueNo = n;
            ++appKeys;
        }
    }
    return 1;
}

// Looks for HdRevision in the header and ignores the rest of the file. Sections before the header
// are passed over, but a section line after it ends the search with 0. The two outputs are written
// only on success.
int UtilKVT::GetRevision(int* major, int* minor)
{
    std::string text;
    if (path_[0] == '\0' || !LoadText(path_, &text))
        return 0;
    const char* cursor = text.c_str();
    const char* const end = cursor + text.size();
    char line[kDefLineBytes];
    char key[kDefLineBytes];
    char v[kDefLineBytes];
    bool inHeader = false;
    while (cursor < end) {
        DefNextToken(line, &cursor, end);
        if (line[0] == '\0' || line[0] == ';')
            continue;
        if (line[0] == '[') {
            char name[kMaxSectionName + 1];
            if (!ReadSectionName(name, line) || inHeader)
                return 0;
            inHeader = std::strcmp(name, "HEADER") == 0;
            continue;
        }
        if (!inHeader)
            continue;
        const char* separator = DefSplitKeyLine(key, sizeof(key), line);
        // A header line that cannot be split is skipped like any other key, so faults elsewhere in
        // the header do not hide the revision.
        if (separator == nullptr || std::strcmp(key, "HdRevision") != 0)
            continue;
        CleanValue(v, separator + 1, false);
        auto digit = [](char c) { return c >= '0' && c <= '9'; };
        // The value must be exactly two digits, a dot and two digits: "01.20" gives 1 and 20,
        // while "1.2" and "01.2" are refused. Checking the length first guarantees that the five
        // characters tested exist.
        if (std::strlen(v) != 5 || !digit(v[0]) || !digit(v[1]) || v[2] != '.' || !digit(v[3]) ||
            !digit(v[4]))
            return 0;
        *major = (v[0] - '0') * 10 + (v[1] - '0');
        *minor = (v[3] - '0') * 10 + (v[4] - '0');
        return 1;
    }
    return 0;
}
