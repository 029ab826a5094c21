// What the layout reader makes of every shipped layout, the layout fuzz corpus and a table of
// awkward texts, held against digests kept in layout-parse-digests.txt: the revision check, the
// catalogue scan and the full read (results, every field, every record) are dumped as text and
// hashed, so a change to the reader's line splitting that moves a single byte shows here.
//
// After a deliberate change to a shipped layout or to what the reader keeps, write the digests
// again with KESTROVA_WRITE_LAYOUT_DIGESTS=tests/layout/layout-parse-digests.txt (an absolute
// path) and review the difference; KESTROVA_WRITE_LAYOUT_DUMPS=FOLDER writes the dumps themselves
// there, one file each, to see what moved.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "../support/TempDir.h"
#include "LayoutTestUtil.h"
#include "layout/UtilKVT.h"

namespace
{
// The name of the application section the reader is asked for. Some edge texts rename or respace
// that section in the file, which tests how the two are matched, so this name and the one in those
// texts have to stay the same.
const char* kApp = "VARNO Kestrova";

// Resolved paths carry the folder a file was read from; the dump names it $DIR so that the
// digests do not depend on where the tree is checked out.
class Dump
{
  public:
    // The folder has to end in a slash, because the text put in its place is "$DIR/" with a slash
    // of its own.
    explicit Dump(std::string folder) : folder_(std::move(folder)) {}
    void Num(const char* name, long long v) { out_ << name << '=' << v << '\n'; }
    // Writes one string as a single line of plain ASCII. The folder is replaced first and the
    // escaping done afterwards, so a path with unusual characters is still recognised.
    void Text(const char* name, const char* s)
    {
        std::string t(s);
        // An empty folder would be found at every position, so it is left out of the search
        // altogether.
        for (size_t at = t.find(folder_); !folder_.empty() && at != std::string::npos;
             at = t.find(folder_, at))
            t.replace(at, folder_.size(), "$DIR/");
        out_ << name << "=[";
        // Going through unsigned char keeps bytes from 0x80 up positive, so they pass the range
        // check and print as two digits. The backslash is escaped as well; otherwise a real line
        // break and the four characters \x0a in a layout would give the same dump.
        for (unsigned char c : t) {
            if (c < 0x20 || c >= 0x7f || c == '\\') {
                char hex[8];
                std::snprintf(hex, sizeof(hex), "\\x%02x", c);
                out_ << hex;
            } else {
                out_ << c;
            }
        }
        out_ << "]\n";
    }
    void Rect(const char* name, const RECT& r)
    {
        out_ << name << '=' << r.left << ',' << r.top << ',' << r.right << ',' << r.bottom << '\n';
    }
    void Color(const char* name, const uint8_t c[3])
    {
        // Without the casts the stream would write each uint8_t as a character and not as a
        // number.
        out_ << name << '=' << int(c[0]) << ',' << int(c[1]) << ',' << int(c[2]) << '\n';
    }
    std::string Str() const { return out_.str(); }

  private:
    std::string folder_;
    std::ostringstream out_;
};

// Writes the fields whatever the kind of record, so a value that strays into a field its kind does
// not use moves the digest too. The names and the order of these lines are part of what is hashed:
// adding, renaming or moving one changes every digest whose layout has records.
void DumpRecord(Dump& d, const LayoutDrawRecord& r)
{
    d.Text("name", r.name);
    d.Num("kind", r.kind);
    d.Text("path", r.path);
    d.Num("photo", r.photo);
    // Both flags in one number: 2 for vertical alone, 1 for horizontal alone, 3 for both.
    d.Num("open", r.verticalOpen * 2 + r.horizontalOpen);
    d.Rect("rect", r.rect);
    d.Rect("clip", r.clip);
    d.Num("rotation", r.rotation);
    d.Num("fit", r.fit);
    d.Num("spare", r.spare);
    // The RECT is only a carrier for the four line coordinates, in the order x1, y1, x2, y2.
    d.Rect("line", RECT{r.x1, r.y1, r.x2, r.y2});
    d.Num("width", r.width);
    d.Color("color", r.color);
    d.Text("text", r.text);
    d.Text("font", r.font);
    d.Num("large", r.large);
    d.Num("type", r.type);
    d.Num("align", r.align);
    d.Num("size", r.size);
    d.Num("shadowX", r.shadowX);
    d.Num("shadowY", r.shadowY);
    d.Color("shadowColor", r.shadowColor);
    d.Color("extraColor", r.extraColor);
    d.Num("extra", r.extra);
}

// Writes the whole definition in a fixed order, with the records of the page and of the
// application section in the middle. As in DumpRecord, an added line changes the recorded digests,
// here for each file that yields a definition.
void DumpDefinition(Dump& d, const LayoutDefinition& l)
{
    d.Num("kind", l.kind);
    // Major 2 and minor 10 give 210.
    d.Num("revision", l.revisionMajor * 100 + l.revisionMinor);
    d.Text("author", l.author);
    d.Text("rights", l.rights);
    d.Num("copyFlag", l.copyFlag);
    d.Num("changeFlag", l.changeFlag);
    d.Text("keyword", l.keyword);
    d.Text("title", l.title);
    d.Text("comment", l.comment);
    d.Num("direction", l.direction);
    d.Text("sound", l.soundPath);
    d.Num("capacity", l.capacity);
    d.Text("thumbnail", l.thumbnailPath);
    d.Text("paper", l.paperName);
    d.Num("paperType", l.paperType);
    d.Rect("margins", RECT{l.marginLeft, l.marginTop, l.marginRight, l.marginBottom});
    d.Num("rollLength", l.rollLength);
    d.Text("application", l.application);
    // The count goes before each list, so a record that moves from the page to the application
    // section changes the dump even when its fields stay the same.
    for (const auto* records : {&l.pageRecords, &l.appRecords}) {
        d.Num("records", static_cast<long long>(records->size()));
        for (const LayoutDrawRecord& r : *records)
            DumpRecord(d, r);
    }
    d.Num("uniqueNo", l.uniqueNo);
    d.Num("groupNo", l.groupNo);
    d.Num("orderNo", l.orderNo);
    // The options share one name and are told apart by their order alone, so two swapped values
    // still show.
    for (int v : l.frameOptions)
        d.Num("option", v);
    d.Text("imageTitle", l.imageTitleString);
    d.Num("pageTitle", l.pageTitleVal);
    d.Num("pageTitleImage", l.pageTitleImageVal);
    d.Text("pageTitleCustom", l.pageTitleCustom);
    d.Text("pageText", l.pageText);
    d.Num("pageNum", l.pageNumVal);
    d.Num("rollMarginSet", l.rollMarginSet);
    d.Text("rollMarginPre", l.rollMarginPre);
    d.Text("rollMarginFollowing", l.rollMarginFollowing);
    d.Num("rollPageCutGuide", l.rollPageCutGuide);
    for (int v : l.capabilities)
        d.Num("capability", v);
    d.Num("unitsPerInch", l.unitsPerInch);
}

// Everything the three entry points of the reader give for one file.
std::string DumpLayoutFile(const std::string& path, const std::string& root)
{
    // Each entry point gets a reader of its own, so what one pass leaves behind cannot hide or
    // cause a difference in the next.
    Dump d(root);
    {
        UtilKVT reader(path.c_str(), kApp, root.c_str());
        // Starting at -1 makes it visible when the revision check sets neither number: the line
        // then reads -1 * 100 - 1 = -101, which no real revision gives.
        int major = -1, minor = -1;
        d.Num("revisionRc", reader.GetRevision(&major, &minor));
        d.Num("revision", major * 100 + minor);
    }
    {
        UtilKVT reader(path.c_str(), kApp, root.c_str());
        LayoutSummary s;
        // The result code is dumped together with the fields and does not cut them short, so what
        // a failed scan leaves in the summary is recorded too.
        d.Num("summaryRc", reader.ReadSummary(&s));
        d.Num("kind", s.kind);
        d.Num("index", s.index);
        d.Num("groupNo", s.groupNo);
        d.Num("orderNo", s.orderNo);
        d.Num("uniqueNo", s.uniqueNo);
        d.Text("title", s.title);
        d.Text("thumbnail", s.thumbnailPath);
        d.Text("layout", s.layoutPath);
        d.Num("paperType", s.paperType);
        d.Num("horizontal", s.horizontal);
        d.Num("rollLength", s.rollLength);
    }
    UtilKVT reader(path.c_str(), kApp, root.c_str());
    LayoutDefinition* def = nullptr;
    d.Num("readRc", reader.Read(&def));
    // A refused file still hands out what was read up to the fault; that is dumped as well.
    if (def != nullptr)
        DumpDefinition(d, *def);
    return d.Str();
}

// Hashes the dump byte by byte in the manner of FNV-1a, xor first and then multiply, so the order
// of the bytes counts as well as their values. It is meant to notice changes, not to be a
// cryptographic hash.
std::string Digest(const std::string& text)
{
    // Both constants are baked into the recorded digests; changing either one means writing the
    // whole digest file again.
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : text) {
        h ^= c;
        // The product wraps at 64 bits, which is well defined for an unsigned type and gives the
        // same result on every platform.
        h *= 1099511628211ull;
    }
    char out[24];
    // Zero padding keeps every digest at 16 digits, which with the closing NUL fits the 24 bytes.
    // The cast matches %llx where uint64_t is an unsigned long.
    std::snprintf(out, sizeof(out), "%016llx", static_cast<unsigned long long>(h));
    return out;
}

std::string Repeat(const std::string& s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

// Replaces every occurrence and goes on behind the inserted text. That matters for texts such as
// "leaders", where the replacement itself contains the "\r\n" looked for and would otherwise be
// found again without end. A text that is not found leaves the string as it was, so an edge text
// built on wording that Kvf no longer writes would quietly become the plain base.
std::string Replace(std::string s, const std::string& from, const std::string& to)
{
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
    return s;
}

// Texts at the edges of the line splitting: break kinds, blanks and leaders, quotes and
// comments, over-long lines, NULs, section names.
std::vector<std::pair<std::string, std::string>> EdgeTexts()
{
    using layouttest::Kvf;
    const std::string frame = "DrawPicture(\"\",1,0,0,1000,1000,4,0,0)";
    // The valid layout most edge texts start from, each changing one thing in it. Kvf ends its
    // lines with CR LF, which the replacements of break kinds rely on.
    const std::string base = Kvf("A4", "42,198,42,42", {frame}, {"CutTrimVal=OFF"});
    const std::string longComment = "HdComment=\"" + std::string(600, 'c') + "\"";
    // The key, the equals sign and the two quotes take 12 characters, so 500 letters make a line
    // of exactly 512 and the next one, with 501, a line of 513. The pair stands on both sides of
    // that length.
    const std::string line512 = "HdKeyWord=\"" + std::string(512 - 12, 'k') + "\"";
    const std::string line513 = "HdKeyWord=\"" + std::string(513 - 12, 'k') + "\"";
    // The names become file names and digest keys, so each must be unique and free of blanks.
    // Texts with a NUL inside pass their length, 15 or 7, because a string made from a plain
    // literal would end at the NUL.
    return {
        {"crlf", base},
        {"lf", Replace(base, "\r\n", "\n")},
        {"cr", Replace(base, "\r\n", "\r")},
        {"lfcr", Replace(base, "\r\n", "\n\r")},
        {"blank-lines", Replace(base, "\r\n", "\r\n\r\n\n\r\r\n")},
        {"no-last-break", base + "GroupNo=4"},
        {"leaders", Replace(base, "\r\n", "\r\n \t<< \t")},
        {"nul-inside-line", Replace(base, "CutTrimVal=OFF", std::string("CutTrimVal=O\0FF", 15))},
        {"nul-as-break", Replace(base, "[PAGE]\r\n", std::string("[PAGE]\0", 7))},
        {"bom", "\xEF\xBB\xBF" + base},
        {"empty", ""},
        {"only-breaks", "\r\n\n\r"},
        {"only-nuls", std::string(40, '\0')},
        {"blanks-everywhere", Replace(Replace(base, "=", " \t= "), ",", " , ")},
        {"blank-in-key", Replace(base, "CutTrimVal=", "Cut Trim Val=")},
        {"blank-before-paren", Replace(base, "DrawPicture(", "DrawPicture \t(")},
        {"empty-key", Replace(base, "CutTrimVal=OFF", "=OFF")},
        {"no-separator", Replace(base, "CutTrimVal=OFF", "CutTrimVal OFF")},
        {"key-only", Replace(base, "CutTrimVal=OFF", "CutTrimVal")},
        {"comments", Replace(Replace(base, "CutTrimVal=OFF", "CutTrimVal=OFF ; off\r\n;whole line"),
                             "HdTitle=\"test\"", "HdTitle=\"te;s t\" ;\"x\"")},
        {"unclosed-quote", Replace(base, "HdTitle=\"test\"", "HdTitle=\"te;st")},
        {"strings-escapes",
         Kvf("A4", "42,198,42,42",
             {frame, "DrawStrings(\"\",1,\"a %\" ; b %%\" c\",0,0,500,80,1,\"Go thic\",1,1,2,3)",
              "DrawStrings(\"\",1,\"%\"\",0,0,500,80,1,\"G\",1,1,2,3) ; tail"})},
        {"title-percent", Replace(base, "HdTitle=\"test\"", "HdTitle=\"a %\" b\"")},
        {"overlong-comment", Replace(base, "HdTitle=\"test\"", longComment)},
        {"overlong-comment-line",
         Replace(base, "[PAGE]", ";" + std::string(1100, 'x') + "\r\n[PAGE]")},
        {"line-512", Replace(base, "HdTitle=\"test\"", line512)},
        {"line-513", Replace(base, "HdTitle=\"test\"", line513)},
        {"section-blanks", Replace(Replace(base, "[HEADER]", "[ \tHEADER \t]"), "[VARNO Kestrova]",
                                   "[  VARNO Kestrova\t ] trailing")},
        {"section-inner-blanks", Replace(base, "[VARNO Kestrova]", "[VARNO  Kestrova]")},
        {"section-empty", Replace(base, "[PAGE]", "[ ]")},
        {"section-unclosed", Replace(base, "[PAGE]", "[PAGE")},
        {"section-long", Replace(base, "[VARNO Kestrova]", "[" + std::string(32, 'S') + "]")},
        {"section-too-long", Replace(base, "[VARNO Kestrova]", "[" + std::string(33, 'S') + "]")},
        {"section-long-trailing",
         Replace(base, "[VARNO Kestrova]", "[" + std::string(32, 'S') + "    ]")},
        {"summary-app-keys",
         Kvf("R100", "0,0,-36,-36", {frame},
             {"GroupNo = 3", "OrderNo=;", "UniqueNo=8", "GroupNo=9"}, "Horizontal", 1200)},
        {"summary-app-key-no-separator",
         Kvf("A4", "42,198,42,42", {frame}, {"GroupNo", "OrderNoX=1"})},
        {"summary-header-odd",
         Replace(Replace(base, "HdTitle=\"test\"", "HdTi tle = \"t\"\r\nHdT\r\nHdTx"),
                 "HdDirection=Vertical", "HdD(Horizontal)")},
        {"revision-spaced", Replace(base, "HdRevision=02.10", "HdRevision = 0 2.1 0 ;x")},
        {"revision-paren", Replace(base, "HdRevision=02.10", "HdRevision(02.10)")},
        {"revision-twice", Replace(base, "HdRevision=02.10", "HdRevision=2.1\r\nHdRevision=02.10")},
        {"many-lines", Replace(base, "CutTrimVal=OFF", Repeat("CutTrimVal=OFF\r\n", 300))},
    };
}

// Every key of the application section with each word it knows and one it does not: text n
// gives each key its n-th word (counting round), so that together they take every branch.
std::vector<std::pair<std::string, std::string>> ApplicationKeyTexts()
{
    using layouttest::Kvf;
    // The shared tail of the PhotoInfo records, with a different number in nearly every place so
    // that a field read from the wrong position shows in the dump.
    const std::string info = ",1,1,0,8,549,68,0,\"Helvetica\",7,1,2,3,4,5,6,7,8,9,10,11,12";
    // A list and not a map, because the order of the keys is the order of the lines in the file,
    // and the entries that make the reader refuse it have to come after the others.
    const std::vector<std::pair<std::string, std::vector<std::string>>> keys = {
        {"CutTrimVal", {"ON", "OFF", "", "O"}},
        {"CutTrimPanoVal", {"OFF", "ON"}},
        {"CutTrimRotateVal", {"OFF", "ON", "X"}},
        {"CutPrintSizeVal", {"OUTSIDE", "STANDARD", "INSIDE", "X", ""}},
        {"CutCutGuideVal", {"NONE", "CROP", "SOLID", "X"}},
        {"PhotoInfoLeftVal", {"NONE", "NUM", "FILENAME", "TITLE", "NUMX"}},
        {"PhotoInfoLeftTitleAutoPrintVal", {"OFF", "ON"}},
        {"PhotoInfoRightVal", {"NONE", "EXIFDATE", "EXIFINFO", "FILEDATE", "X"}},
        {"PhotoInfoRightExifExpVal", {"ON", "OFF"}},
        {"PhotoInfoRightExifFValVal", {"OFF", "ON"}},
        {"PhotoInfoRightExifISOVal", {"ON", "OFF"}},
        {"PhotoInfoRightExifCameraVal", {"OFF", "ON"}},
        {"PhotoInfoRightExifFlashVal", {"ON", "OFF"}},
        {"ImageTitleString", {"\"a b\"", "plain", "\"open"}},
        {"PageTitleVal", {"IMAGE", "FOLDER", "TEXT", "NONE", "X"}},
        {"PageTitleImageVal", {"EXIF", "CUSTOM", "NONE", "X"}},
        {"PageTitleCustumVal", {"\"t.bmp\"", "plain", "\"\"", "\"..\\..\\..\\x.bmp\""}},
        {"PageTextVal", {"\"My page\"", "bare"}},
        {"PageNumVal", {"NONE", "SHEETXX", "XXXX", "XX", "PAGEXXOFXX", "X"}},
        {"RollMarginSetVal", {"ON", "OFF"}},
        {"RollMarginPreSetVal", {"\"5\"", "5"}},
        {"RollMarginFollowingSetVal", {"\"7\"", ""}},
        {"UniqueNo", {"12", "-3", "x"}},
        {"GroupNo", {"4", "2147483647"}},
        {"OrderNo", {"9", ""}},
        {"CutTrimChk", {"Enable", "Disable"}},
        {"RollPageCutGuidePointChk", {"Disable", "Enable"}},
        {"UnknownKeyVal", {"anything"}},
        // Words and records that refuse the file come last, once the others were read.
        {"PhotoInfoVal", {"IN", "NONE", "OUT", "IN", "IN", "X"}},
        {"PhotoInfoLeftNumOrderVal", {"ALL", "NONE", "SELECT", "ALL", "X"}},
        {"RollPageCutGuideVal", {"CROP", "NONE", "POINT", "SOLID", "NONE", "NONE", "X"}},
        {"PhotoInfo", {"IL" + info, "IR" + info, "OL" + info, "ORX" + info, "XX" + info}},
        {"DrawPictureWithClip",
         {"(\"\",1,0,0,100,100,1,2,3,4,0,0,0)", "(\"\",1,0,0,100,0,1,2,3,4,0,0,0)",
          "(\"\",1,0,0,100,-1,1,2,3,4,0,0,0)", "(\"\",1,0,0)"}},
        {"PageInfo", {"L,1,0,8,549,68,0,\"F\",7,1,2,3,4,5,6,7,8,9,10,11,12", "R", "X"}},
    };
    std::vector<std::pair<std::string, std::string>> out;
    // Seven texts, as the longest word list, that of RollPageCutGuideVal, has seven entries. A key
    // given an eighth word needs a higher limit here, or that word is never tried.
    for (size_t n = 0; n < 7; ++n) {
        std::vector<std::string> app;
        for (const auto& [key, words] : keys) {
            // Shorter lists start again from the front: in text 5 CutTrimVal, with four words,
            // takes number 5 % 4 = 1, which is OFF.
            const std::string& word = words[n % words.size()];
            // The words of DrawPictureWithClip bring their own opening bracket, so this key gets
            // no equals sign.
            app.push_back(key + (key == "DrawPictureWithClip" ? "" : "=") + word);
        }
        // Odd texts are Horizontal and even ones Vertical, so both directions are read along with
        // the keys.
        out.emplace_back("app-keys-" + std::to_string(n),
                         Kvf("R100", "0,0,-36,-36", {"DrawPicture(\"\",1,0,0,1000,0,4,0,0)"}, app,
                             n % 2 ? "Horizontal" : "Vertical", 1200));
    }
    return out;
}

// The digest of a dump, and the dump itself into KESTROVA_WRITE_LAYOUT_DUMPS when it is set.
std::string Record(const std::string& name, const std::string& dump)
{
    if (const char* folder = std::getenv("KESTROVA_WRITE_LAYOUT_DUMPS")) {
        std::string file = name;
        // Names such as edge/crlf hold a slash; as edge_crlf.txt all dumps lie flat in one folder
        // and no subfolder has to exist.
        std::replace(file.begin(), file.end(), '/', '_');
        // A dump that cannot be written is passed over silently. The digest returned below does
        // not depend on it.
        std::ofstream(std::string(folder) + "/" + file + ".txt") << dump;
    }
    return Digest(dump);
}

// Collects the digests of the files in the source tree and of the texts made here in one map. The
// map sorts by name, so the order in which a folder lists its files does not reach the written
// digest file.
std::map<std::string, std::string> ActualDigests()
{
    namespace fs = std::filesystem;
    std::map<std::string, std::string> out;
    const std::string source = KESTROVA_SOURCE_DIR;
    // The folder, relative to the source tree, is also the start of the digest's name, so moving
    // one of them renames all its entries. Subfolders are not searched.
    for (const char* folder : {"data/Config/KVT", "fuzz/corpus/kvf"}) {
        std::vector<fs::path> files;
        for (const auto& e : fs::directory_iterator(source + "/" + folder)) {
            std::string ext = e.path().extension().string();
            // Lower case for the comparison only, so .KVF and .kvf are both taken; the digest's
            // name keeps the spelling of the file.
            std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
            if (e.is_regular_file() && ext == ".kvf")
                files.push_back(e.path());
        }
        for (const fs::path& p : files) {
            // The same string, with its slash at the end, serves as the reader's root and as the
            // folder the dump turns into $DIR.
            const std::string dir = p.parent_path().string() + "/";
            const std::string name = std::string(folder) + "/" + p.filename().string();
            out[name] = Record(name, DumpLayoutFile(p.string(), dir));
        }
    }
    TempDir tmp;
    std::vector<std::pair<std::string, std::string>> texts = EdgeTexts();
    for (auto& t : ApplicationKeyTexts())
        texts.push_back(std::move(t));
    for (const auto& [name, text] : texts) {
        // The text lies one level below the root given to the reader, unlike the shipped files,
        // whose root is their own folder. This way the dumps also cover paths in a folder under
        // the root.
        const std::string path = tmp.Write("sub/" + name + ".KVF", text);
        out["edge/" + name] = Record("edge/" + name, DumpLayoutFile(path, tmp.Path()));
    }
    return out;
}

// Reads pairs of name and digest separated by white space, which is why a name may not contain a
// blank. A missing file gives an empty map, and the test's check of the count turns that into a
// failure.
std::map<std::string, std::string> ExpectedDigests()
{
    std::map<std::string, std::string> out;
    std::ifstream in(std::string(KESTROVA_SOURCE_DIR) + "/tests/layout/layout-parse-digests.txt");
    std::string name, digest;
    while (in >> name >> digest)
        out[name] = digest;
    return out;
}

} // namespace

// Compares in both directions: a parsed file needs a recorded digest, and a recorded digest needs
// its file. Differences are reported without stopping, so one run lists every layout that moved.
TEST(LayoutParseDigest, EveryShippedLayoutCorpusFileAndEdgeTextParsesAsRecorded)
{
    const std::map<std::string, std::string> actual = ActualDigests();
    // Comes before the recorded digests are read, so the file can be written even when there is
    // none yet. The run then counts as skipped and not as passed, since nothing was compared.
    if (const char* write = std::getenv("KESTROVA_WRITE_LAYOUT_DIGESTS")) {
        std::ofstream out(write);
        for (const auto& [name, digest] : actual)
            out << name << ' ' << digest << '\n';
        GTEST_SKIP() << "digests written to " << write;
    }
    const std::map<std::string, std::string> expected = ExpectedDigests();
    // Stops here with one clear message, where an empty or shortened file would otherwise give a
    // failure for each layout.
    ASSERT_GT(expected.size(), 100u) << "layout-parse-digests.txt is missing or cut short";
    for (const auto& [name, digest] : actual) {
        // Looked up with find, as the map is const and a missing name must be told apart from a
        // digest that differs.
        const auto it = expected.find(name);
        if (it == expected.end())
            ADD_FAILURE() << name << ": no recorded digest";
        else
            EXPECT_EQ(digest, it->second) << name << " parses differently";
    }
    // Catches a layout that was deleted or renamed while its old line stayed in the digest file.
    for (const auto& [name, digest] : expected)
        EXPECT_TRUE(actual.count(name)) << name << ": recorded but not found";
}

// The dump must see what the digests stand for: a change in one field of one record moves it.
TEST(LayoutParseDigest, DumpCoversRecordFields)
{
    TempDir tmp;
    const std::string a = layouttest::Kvf("A4", "42,198,42,42", {"DrawLine(0,0,100,0,3,10,20,30)"},
                                          {"PageNumVal=XX"});
    // Changes only the last number of the line record, 30 to 31, the smallest change a record can
    // have. The copy below changes a key of the application section instead, so a record and a
    // plain field are both tried.
    const std::string b = Replace(a, "3,10,20,30", "3,10,20,31");
    const std::string c = Replace(a, "PageNumVal=XX", "PageNumVal=XXXX");
    const std::string da = DumpLayoutFile(tmp.Write("a.KVF", a), tmp.Path());
    // Shows that the layout was really read. Dumps of refused files could differ, or agree, for
    // reasons that have nothing to do with the fields.
    EXPECT_NE(da.find("readRc=1"), std::string::npos);
    EXPECT_NE(da, DumpLayoutFile(tmp.Write("b.KVF", b), tmp.Path()));
    // The file's name is made the same in both dumps first, so a path that carries it cannot be
    // the difference and only the page number setting is left.
    EXPECT_NE(Replace(da, "a.KVF", "c.KVF"), DumpLayoutFile(tmp.Write("c.KVF", c), tmp.Path()));
}
