// The print-order reader. An order comes from a memory card, so it is outside input: the file
// is read only when it is a regular file of bounded size, a NUL byte ends the parse, the
// quantities are kept to what a print can ask for and no image path may leave the card.
#include "photos/UtilDPOF.h"

#include "common/Memory.h"
#include "common/Paths.h"
#include "common/Strings.h"
#include "photos/DefinitionTokenizer.h"
#include "platform/FileSystem.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{

// Arrays start empty and grow by this many elements at a time: the first job or image allocates 24
// slots, the 25th makes them 48.
constexpr int32_t kGrowStep = 24;

// Guards g_openHook and is held while the hook runs, so a hook must not call OpenDpofFile or
// SetDpofOpenHook itself: that would lock the same mutex again on the same thread.
std::mutex g_hookMutex;
DpofOpenHook g_openHook;

// Prefix match without case, used for values: "std" and "STD-1" both count as "STD". Leading
// blanks are not skipped, so the word has to stand at the very start of value.
bool Starts(const char* value, const char* word)
{
    return CompareNoCaseN(value, word, std::strlen(word)) == 0;
}

// Exact match with case, used for section, group and key names, whereas values go through Starts.
bool Is(const char* a, const char* b)
{
    return std::strcmp(a, b) == 0;
}

// Copies text into a field of fieldSize bytes when it has at most limit characters.
int StoreLimited(char* field, size_t fieldSize, const char* text, size_t limit)
{
    // Two bounds apply: limit counts characters, fieldSize counts bytes with the ending NUL. A
    // revision of 9 characters is refused by its limit of 8 although the 10-byte field would hold
    // it. On refusal the field keeps its old content.
    if (std::strlen(text) > limit || std::strlen(text) >= fieldSize)
        return 0;
    std::memcpy(field, text, std::strlen(text) + 1);
    return 1;
}

// A value cut at its first blank, at most limit characters.
int StoreWord(char* field, size_t fieldSize, const char* value, size_t limit)
{
    // The cut happens in a copy because value is read-only, and the length limit is tested after
    // the cut, so text behind the first blank does not count against it.
    char word[kDefLineBytes];
    CopyString(word, sizeof word, value);
    DefCutAtBlank(word);
    return StoreLimited(field, fieldSize, word, limit);
}

// One destination for StoreQuotedList: text points into the header and is not owned, size is the
// array's bytes, limit the longest text accepted.
struct Field {
    char* text;
    size_t size;
    size_t limit;
};

// Quoted texts in order into the fields; the first is required, extra ones are ignored.
int StoreQuotedList(const Field* fields, int count, const char* value)
{
    const char* p = value;
    for (int i = 0; i < count; ++i) {
        char quoted[kDefLineBytes];
        // Each call continues where the last one stopped. Null means no further quoted text, which
        // is a failure for the first field and merely an absent optional text for the later ones.
        const char* next = DefQuotedString(quoted, sizeof quoted, p);
        if (!next)
            return i == 0 ? 0 : 1;
        // A text over its limit rejects the whole line, but the fields before it have already been
        // written.
        if (!StoreLimited(fields[i].text, fields[i].size, quoted, fields[i].limit))
            return 0;
        p = next;
    }
    return 1;
}

// Clamps before narrowing; a bare cast would turn 65537 into 1. With the quantity range 1 to 99, 0
// becomes 1 and 500 becomes 99. low must not exceed high.
int16_t ToInt16(int v, int low, int high)
{
    return static_cast<int16_t>(std::clamp(v, low, high));
}

// Grows an array of element size `bytes` by the step when it is full; false when memory
// runs out (the array is then unchanged).
bool GrowArray(void** array, int32_t* capacity, int32_t count, size_t bytes)
{
    if (count < *capacity)
        return true;
    // Checked before the addition, because overflow of a signed integer is undefined.
    if (*capacity > INT32_MAX - kGrowStep)
        return false;
    const int32_t grown = *capacity + kGrowStep;
    // The new pointer is held in p until it is known to be good; assigning straight to *array
    // would lose the old block on failure. The array may move, so pointers to its elements have to
    // be taken after this call. Callers fill every new element themselves.
    void* p = ReallocMemory(*array, bytes * static_cast<size_t>(grown));
    if (!p)
        return false;
    *array = p;
    *capacity = grown;
    return true;
}

// The image format code of an FMT value: -1 rejects the line, 0 leaves the format as it is.
int FormatCode(const char* value)
{
    struct Plain {
        const char* word;
        int code;
    };
    static const Plain plain[] = {{"CIFF1", 1}, {"JFIF", 8}, {"FPX1", 9}, {"UNDEF", 10}};
    for (const Plain& f : plain)
        if (Starts(value, f.word))
            return f.code;
    struct Exif {
        const char* word;
        int plainCode, jpegCode, tiffCode;
    };
    static const Exif exif[] = {{"EXIF1", 4, 2, 3}, {"EXIF2", 7, 5, 6}};
    for (const Exif& f : exif) {
        if (!Starts(value, f.word))
            continue;
        // The letter after a dash picks the variant: "EXIF1" gives 4, "EXIF1 -J" gives 2, "EXIF1
        // -T" gives 3, and any other letter after the dash rejects the line.
        const char* dash = std::strchr(value + std::strlen(f.word), '-');
        if (!dash)
            return f.plainCode;
        if (dash[1] == 'J' || dash[1] == 'j')
            return f.jpegCode;
        if (dash[1] == 'T' || dash[1] == 't')
            return f.tiffCode;
        return -1;
    }
    // An unknown format word is tolerated here. If the job has no earlier format, AddImage rejects
    // the next image instead.
    return 0;
}

// Works on the text alone, without following links: "/card/MISC/../MISC/A.MRK" becomes
// "/card/MISC/A.MRK". A null or empty path ends up as the current folder.
std::string NormalisedAbsolute(const char* path)
{
    std::filesystem::path p(path ? path : "");
    if (p.is_relative())
        p = std::filesystem::path(FsCurrentFolder()) / p;
    return p.lexically_normal().string();
}

std::string RealPathOf(const char* path)
{
    // With a null buffer realpath allocates the result itself, so it must go back through
    // std::free. An empty string tells callers that the path did not resolve.
    char* r = ::realpath(path, nullptr);
    if (!r)
        return {};
    std::string s = r;
    std::free(r);
    return s;
}

bool Inside(const std::string& realRoot, const std::string& real)
{
    if (real == realRoot)
        return true;
    // The prefix ends in a slash so that root "/media/card" does not accept "/media/card2/a.jpg".
    // Both arguments must already be resolved, as this compares text only.
    std::string prefix = realRoot;
    if (prefix.empty() || prefix.back() != '/')
        prefix.push_back('/');
    return real.compare(0, prefix.size(), prefix) == 0;
}

// One name of a folder that matches without case; an exact spelling wins over the others.
std::string FindEntryNoCase(const std::string& folder, const char* name, bool wantFolder)
{
    // folder must end with a separator, since the name is simply appended to it.
    if (wantFolder ? FsIsFolder((folder + name).c_str()) : FsIsFile((folder + name).c_str()))
        return folder + name;
    FsFolderReader reader;
    if (!reader.Open(folder.c_str()))
        return {};
    std::vector<std::string> found;
    std::string entry;
    while (reader.Next(&entry)) {
        if (CompareNoCase(entry.c_str(), name) != 0)
            continue;
        const std::string full = folder + entry;
        // Entries of the wrong kind are dropped here, so a plain file "misc" cannot hide a folder
        // "Misc".
        if (wantFolder ? FsIsFolder(full.c_str()) : FsIsFile(full.c_str()))
            found.push_back(full);
    }
    if (found.empty())
        return {};
    // Sorting makes the choice independent of the order in which the folder lists its entries: of
    // "misc" and "Misc" the second wins, because capitals sort first.
    std::sort(found.begin(), found.end());
    return found.front();
}

} // namespace

// Works out the three paths and opens nothing. An order path left empty here makes Parse return 0
// at once.
UtilDPOF::UtilDPOF(const char* orderPath)
{
    const std::string path = NormalisedAbsolute(orderPath);
    CopyString(orderPath_, sizeof orderPath_, path.c_str());
    if (path.size() >= sizeof orderPath_)
        orderPath_[0] = 0; // a path that does not fit is never read in part
    GetParentFolder(orderFolder_, sizeof orderFolder_, orderPath_);
    // The card is the folder above MISC; an order anywhere else is its own card.
    CopyString(cardRoot_, sizeof cardRoot_, orderFolder_);
    std::string folder = orderFolder_;
    // Trailing separators go first so that the last one left stands before the folder's own name:
    // "/card/MISC/" becomes "/card/MISC", the name is "MISC" and the root "/card/".
    while (!folder.empty() && folder.back() == kPathSep)
        folder.pop_back();
    const size_t slash = folder.find_last_of(kPathSep);
    if (slash != std::string::npos && CompareNoCase(folder.c_str() + slash + 1, "MISC") == 0)
        CopyString(cardRoot_, sizeof cardRoot_, folder.substr(0, slash + 1).c_str());
}

UtilDPOF::~UtilDPOF()
{
    Destroy();
}

// Goes by jobsMade_, not jobCount, which a caller may have lowered. SectionStep zeroes each new
// job, so every job up to jobsMade_ holds either null or its own image array. The images go first
// because their pointers live in the jobs array.
void UtilDPOF::Destroy()
{
    for (int32_t i = 0; i < jobsMade_; ++i)
        FreeMemory(result_.jobs[i].images);
    FreeMemory(result_.jobs);
    result_ = DpofResult{};
    jobsMade_ = 0;
    jobCapacity_ = 0;
    imageCapacity_ = 0;
}

// Drops the previous result before anything can fail, so job and image pointers kept from an
// earlier Parse are void even when this one returns 0 early. The file is read whole, split into
// tokens, and each line goes to SectionStep or KeyStep, where 1 accepts and 0 stops the parse.
int UtilDPOF::Parse(DpofResult** out)
{
    Destroy();
    section_ = 0;
    headerSeen_ = false;
    inRegion_ = false;
    currentFormat_ = 0;
    rejectedLine_ = 0;
    if (!orderPath_[0])
        return 0;
    realRoot_ = DpofRealFolder(cardRoot_);
    // An empty root has to stop here: OpenDpofFile takes an empty root as "no limit" and would
    // skip its check of the location.
    if (realRoot_.empty())
        return 0;
    uint64_t size = 0;
    const int fd = OpenDpofFile(orderPath_, realRoot_, &size);
    if (fd < 0)
        return 0;
    // Tested before the buffer is allocated, so an oversized file costs no memory.
    if (size > kDpofMaxOrderBytes) {
        ::close(fd);
        return 0;
    }
    // The appended CR LF CR ends the last line, so that it is read like every other one.
    std::vector<char> text(static_cast<size_t>(size) + 4);
    size_t got = 0;
    bool ok = FsRead(fd, text.data(), static_cast<size_t>(size), &got);
    ::close(fd);
    if (!ok)
        return 0;
    // Written at got rather than size, because the read may deliver less than the size reported
    // earlier. The four bytes are CR, LF, CR and the literal's NUL: with got at 100 they fill 100
    // to 103, and end points at the NUL.
    std::memcpy(text.data() + got, "\r\n\r", 4);
    const char* cursor = text.data();
    const char* end = text.data() + got + 3;

    int answer = 1;
    int line = 1;
    char token[kDefLineBytes];
    for (;;) {
        const char* before = cursor;
        const char ended = DefNextToken(token, &cursor, end);
        // Saved before counting, so a rejected line is reported by the line where its token's
        // stretch began, not by the one after it.
        const int tokenLine = line;
        // CR LF counts once, at its LF, and a lone CR counts by itself, so files with any of the
        // three line endings get line numbers.
        for (const char* p = before; p < cursor; ++p)
            if (*p == '\n' || (*p == '\r' && (p + 1 >= cursor || p[1] != '\n')))
                ++line;
        if (cursor >= end)
            break;
        // A NUL byte is no text of an order (a damaged card, a wide-character file): stop
        // there instead of reading on as if the rest were lines.
        if (ended == 0) {
            answer = 0;
            rejectedLine_ = tokenLine;
            break;
        }
        DefCutComment(token);
        if (!token[0])
            continue;
        char group[kDefLineBytes], key[4], value[kDefLineBytes];
        const int kind = DefParseLine(group, key, value, token);
        // Stays 1 for lines that are neither a section nor a key line; they are passed over
        // without rejecting the order.
        int r = 1;
        if (token[0] == '[') {
            if (kind == 0)
                r = SectionStep(group);
        } else if (kind == 1) {
            r = KeyStep(group, key, value);
        }
        if (r != 1) {
            answer = 0;
            rejectedLine_ = tokenLine;
            break;
        }
    }
    *out = &result_;
    return answer;
}

int UtilDPOF::SectionStep(const char* name)
{
    // Section names inside a vendor region are swallowed: a "[JOB]" there creates no job and
    // leaves the current section as it is.
    if (inRegion_)
        return 1;
    if (Is(name, "HDR")) {
        if (headerSeen_)
            return 0;
        headerSeen_ = true;
        section_ = 1;
        return 1;
    }
    if (!Is(name, "JOB"))
        return 0;
    // GrowArray needs a void**, so the typed pointer passes through a local and is stored back
    // only after success.
    void* jobs = result_.jobs;
    if (!GrowArray(&jobs, &jobCapacity_, result_.jobCount, sizeof(DpofJob)))
        return 0;
    result_.jobs = static_cast<DpofJob*>(jobs);
    DpofJob& job = result_.jobs[result_.jobCount];
    // The zeroed job gives Destroy a null image pointer until the first image arrives.
    job = DpofJob{};
    job.quantity = 1;
    ++result_.jobCount;
    jobsMade_ = result_.jobCount;
    section_ = 2;
    // Format and image capacity belong to the job being filled. A capacity left over from the
    // previous job would make GrowArray skip the allocation while the new job's images are still
    // null. Each job therefore also has to name its format anew before its first image.
    currentFormat_ = 0;
    imageCapacity_ = 0;
    return 1;
}

int UtilDPOF::KeyStep(const char* group, const char* key, const char* value)
{
    // Tested before inRegion_, otherwise the END that closes a region would be skipped along with
    // the region's content.
    if (Is(group, "VUQ") && Is(key, "RGN")) {
        // Vendor regions are skipped wherever they stand.
        if (Starts(value, "BGN"))
            inRegion_ = true;
        else if (Starts(value, "END"))
            inRegion_ = false;
        else
            return 0;
        return 1;
    }
    if (inRegion_)
        return 1;
    if (section_ == 1)
        return HeaderKey(group, key, value);
    // Section 2 is entered only after a job has been appended, so the index jobCount - 1 is valid
    // here.
    if (section_ == 2)
        return JobKey(result_.jobs[result_.jobCount - 1], group, key, value);
    return 0;
}

// Unknown keys of the known groups and the whole VUQ group are accepted; an unknown group rejects
// the order.
int UtilDPOF::HeaderKey(const char* group, const char* key, const char* value)
{
    DpofHeader& h = result_.header;
    if (Is(group, "GEN")) {
        if (Is(key, "REV"))
            return StoreWord(h.revision, sizeof h.revision, value, 8);
        if (Is(key, "DTM"))
            return StoreWord(h.dateTime, sizeof h.dateTime, value, 19);
        if (Is(key, "CRT")) {
            char name[kDefLineBytes];
            const char* after = DefQuotedString(name, sizeof name, value);
            if (!after || !StoreLimited(h.creatorName, sizeof h.creatorName, name, 127))
                return 0;
            // The dash is searched behind the quoted name, so one inside the name is not taken for
            // the version: "A-B" -01.00 stores the name A-B and the version 01.00. A missing
            // version is accepted.
            if (const char* dash = std::strchr(after, '-'))
                return StoreWord(h.creatorVersion, sizeof h.creatorVersion, dash + 1, 5);
            return 1;
        }
        return 1; // cameras add keys of their own
    }
    if (Is(group, "USR")) {
        if (Is(key, "NAM")) {
            const Field f[] = {{h.userName1, sizeof h.userName1, 127},
                               {h.userName2, sizeof h.userName2, 127},
                               {h.userName3, sizeof h.userName3, 127}};
            return StoreQuotedList(f, 3, value);
        }
        if (Is(key, "ADR")) {
            const Field f[] = {{h.address1, sizeof h.address1, 3},
                               {h.address2, sizeof h.address2, 15},
                               {h.address3, sizeof h.address3, 31},
                               {h.address4, sizeof h.address4, 31},
                               {h.address5, sizeof h.address5, 127}};
            return StoreQuotedList(f, 5, value);
        }
        if (Is(key, "TEL")) {
            const Field f[] = {{h.phone1, sizeof h.phone1, 15},
                               {h.phone2, sizeof h.phone2, 15},
                               {h.phone3, sizeof h.phone3, 15}};
            return StoreQuotedList(f, 3, value);
        }
        return 1;
    }
    return Is(group, "VUQ") ? 1 : 0;
}

int UtilDPOF::JobKey(DpofJob& job, const char* group, const char* key, const char* value)
{
    const bool prt = Is(group, "PRT"), img = Is(group, "IMG"), cfg = Is(group, "CFG");
    if (!prt && !img && !cfg)
        return Is(group, "VUQ") ? 1 : 0;
    // Handled ahead of the group branches because FMT is valid in both PRT and IMG. The format
    // then holds for the job's following images until another FMT replaces it.
    if ((prt || img) && Is(key, "FMT")) {
        const int code = FormatCode(value);
        if (code < 0)
            return 0;
        if (code > 0)
            currentFormat_ = code;
        return 1;
    }
    if (prt) {
        if (Is(key, "PID")) {
            // Zero doubles as "not given yet", so a repeated PID is refused once a nonzero one is
            // stored; TYP works the same way.
            if (job.pid != 0)
                return 0;
            job.pid = ToInt16(ParseDecimal(value), INT16_MIN, INT16_MAX);
            return 1;
        }
        if (Is(key, "TYP")) {
            if (job.type != 0)
                return 0;
            if (Starts(value, "STD"))
                job.type = DPOF_TYPE_STD;
            else if (Starts(value, "IDX"))
                job.type = DPOF_TYPE_IDX;
            else if (!Starts(value, "MUL") && !Starts(value, "SIZ"))
                return 0;
            return 1;
        }
        if (Is(key, "QTY")) {
            // The quantity becomes printer copies and multiplies the job's pages.
            job.quantity = ToInt16(ParseDecimal(value), kDpofMinQuantity, kDpofMaxQuantity);
            return 1;
        }
        if (Is(key, "FAL")) {
            if (Starts(value, "ABO"))
                job.fallback = DPOF_FAL_ABO;
            else if (Starts(value, "DFL"))
                job.fallback = DPOF_FAL_DFL;
            else
                return 0;
            return 1;
        }
        if (Is(key, "PSL")) {
            if (Starts(value, "NML")) {
                // "NML" alone stores print size 2. "NML -PSZ SZ02" stores 1 and reads the digits
                // behind "SZ", giving sizeGiven 1 and size 2; "NML -PSZ DFL" clears sizeGiven.
                // Other text after PSZ is accepted without touching the size.
                const char* dash = std::strchr(value, '-');
                if (!dash) {
                    job.printSize = 2;
                    return 1;
                }
                job.printSize = 1;
                if (!Starts(dash + 1, "PSZ"))
                    return 0;
                const char* p = DefSkipBlanks(dash + 4);
                if (p && Starts(p, "DFL")) {
                    job.sizeGiven = 0;
                } else if (p && Starts(p, "SZ")) {
                    job.sizeGiven = 1;
                    job.size = ParseDecimal(p + 2);
                }
                return 1;
            }
            if (Starts(value, "PCD"))
                job.printSize = 3;
            else if (Starts(value, "STK"))
                job.printSize = 4;
            else
                return 0;
            return 1;
        }
        return 1;
    }
    if (img) {
        if (Is(key, "SRC"))
            return AddImage(job, value);
        return 1;
    }
    // A description needs an image to belong to, so it is refused while the job has none.
    if (Is(key, "DSC"))
        return job.imageCount > 0 ? 1 : 0;
    if (Is(key, "TRM")) {
        int v[4] = {};
        // All four numbers must be there before the job is touched, so a rejected trim line leaves
        // no half-filled rectangle.
        if (DefParseIntList(v, value, 4) != 4)
            return 0;
        job.trimmed = 1;
        job.trimX = v[0];
        job.trimY = v[1];
        job.trimWidth = v[2];
        job.trimHeight = v[3];
        return 1;
    }
    if (Is(key, "ROT")) {
        static const char* const words[] = {"DFL", "000", "090", "180", "270"};
        for (int i = 0; i < 5; ++i) {
            if (Starts(value, words[i])) {
                job.rotated = 1;
                // Stores the position in the table, not degrees: 0 for DFL, 2 for "090", 4 for
                // "270".
                job.rotation = i;
                return 1;
            }
        }
        return 0;
    }
    return 1;
}

// All checks of the line come before the array grows, so a rejected image leaves the job as it
// was. A format must have been given first.
int UtilDPOF::AddImage(DpofJob& job, const char* value)
{
    if (currentFormat_ == 0)
        return 0;
    char rel[kDefLineBytes];
    if (!DefQuotedString(rel, sizeof rel, value))
        return 0;
    // Normalised once, here: the photo list and the job printing compare these bytes.
    char path[sizeof(DpofImage::path)];
    if (ResolveConfinedPath(path, sizeof path, cardRoot_, orderFolder_, rel, '/') != 0)
        return 0;
    // The step before judges the path as text; this one follows links on the disk, which the text
    // cannot show.
    if (!DpofPathStaysInside(realRoot_, path))
        return 0;
    void* images = job.images;
    if (!GrowArray(&images, &imageCapacity_, job.imageCount, sizeof(DpofImage)))
        return 0;
    job.images = static_cast<DpofImage*>(images);
    // The slot may hold anything after the growth, so both members are written. The local path has
    // the same size as the member, which lets the copy below take the whole array.
    DpofImage& image = job.images[job.imageCount++];
    image.format = currentFormat_;
    std::memcpy(image.path, path, sizeof path);
    return 1;
}

int FindDpofOrderFile(const char* pathOrFolder, char* out, size_t outSize)
{
    if (!pathOrFolder || !*pathOrFolder)
        return 0;
    // A path that is not a folder is handed back as the order file without checking that it exists
    // or can be read.
    if (!FsIsFolder(pathOrFolder))
        return CopyString(out, outSize, pathOrFolder);
    std::string folder = pathOrFolder;
    if (folder.back() != kPathSep)
        folder.push_back(kPathSep);
    const std::string misc = FindEntryNoCase(folder, "MISC", true);
    if (misc.empty())
        return 0;
    const std::string order = FindEntryNoCase(misc + kPathSep, "AUTPRINT.MRK", false);
    if (order.empty())
        return 0;
    return CopyString(out, outSize, order.c_str());
}

int HasDpofOrder(const char* cardFolder)
{
    char path[512];
    if (!FsIsFolder(cardFolder) || !FindDpofOrderFile(cardFolder, path, sizeof path))
        return 0;
    uint64_t size = 0;
    const int fd = OpenDpofFile(path, DpofRealFolder(cardFolder), &size);
    if (fd < 0)
        return 0;
    char two[2];
    size_t got = 0;
    // A file of fewer than two bytes does not count as an order.
    const bool ok = FsRead(fd, two, sizeof two, &got) && got == sizeof two;
    ::close(fd);
    return ok ? 1 : 0;
}

// Null and empty give an empty string, which DpofPathStaysInside refuses but OpenDpofFile takes as
// no restriction, so callers must know which of the two they pass it to.
std::string DpofRealFolder(const char* folder)
{
    return folder && *folder ? RealPathOf(folder) : std::string();
}

// Shortens the path name by name until something resolves: for "/card/a/b.jpg" with b.jpg missing,
// "/card/a" decides.
int DpofPathStaysInside(const std::string& realRoot, const char* path)
{
    if (realRoot.empty() || !path || !*path)
        return 0;
    std::string p = path;
    for (;;) {
        const std::string real = RealPathOf(p.c_str());
        if (!real.empty())
            return Inside(realRoot, real) ? 1 : 0;
        // Something that exists but does not resolve (a dangling or looping link) cannot be
        // shown to stay inside.
        struct stat st {
        };
        // Only a name that does not exist may be cut off. Any other error, such as a folder that
        // may not be searched, refuses the path.
        if (::lstat(p.c_str(), &st) == 0 || errno != ENOENT)
            return 0;
        const size_t slash = p.find_last_of('/');
        if (slash == std::string::npos || slash == 0)
            return 0;
        p.erase(slash);
    }
}

// The caller owns the returned descriptor and has to close it. The location is checked twice, by
// name before opening and by descriptor afterwards, because the name may lead to another file by
// then.
int OpenDpofFile(const char* path, const std::string& realRoot, uint64_t* size)
{
    if (!path || !*path)
        return -1;
    if (!realRoot.empty() && !DpofPathStaysInside(realRoot, path))
        return -1;
    struct stat st {
    };
    if (::stat(path, &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    // Not blocking even if the file was swapped for a FIFO after the check above.
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char real[PATH_MAX + 1];
    // readlink adds no NUL, so the string is built from the returned length. The link under /proc
    // names the file that was really opened.
    const ssize_t n = ::readlink(link, real, PATH_MAX);
    const std::string opened = n > 0 ? std::string(real, static_cast<size_t>(n)) : std::string();
    {
        // Runs before the checks below, so the hook also hears of a file that is then refused.
        std::lock_guard<std::mutex> lock(g_hookMutex);
        if (g_openHook)
            g_openHook(opened);
    }
    // st is filled again from the descriptor, so type and size belong to the opened file. With a
    // root given, a file whose name could not be read is refused too.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        (!realRoot.empty() && (opened.empty() || !Inside(realRoot, opened)))) {
        ::close(fd);
        return -1;
    }
    // The flag was needed for the open alone; it is cleared so that later reads behave as ordinary
    // blocking ones.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    if (size)
        *size = static_cast<uint64_t>(st.st_size);
    return fd;
}

int CanReadDpofImage(const char* path, const std::string& realRoot)
{
    uint64_t size = 0;
    const int fd = OpenDpofFile(path, realRoot, &size);
    if (fd < 0)
        return 0;
    char header[16];
    size_t got = 0;
    const bool ok = FsRead(fd, header, sizeof header, &got);
    ::close(fd);
    return ok ? 1 : 0;
}

void SetDpofOpenHook(DpofOpenHook hook)
{
    // Waits for a hook that is running in OpenDpofFile before replacing it.
    std::lock_guard<std::mutex> lock(g_hookMutex);
    g_openHook = std::move(hook);
}
