// The layout catalogue: enumeration of both layout folders, the revision gate, the cached
// reader of the last used row and the making of documents.
#include "layout/UtilLayoutList.h"

#include <cstring>
#include <new>

#include "common/FolderWalk.h"
#include "common/Paths.h"
#include "common/Result.h"
#include "common/Strings.h"
#include "common/UtilIniFile.h"
#include "platform/UserFolders.h"

// Yields a usable folder whatever the settings file says: the default "KVT" covers a missing
// entry, and the check below covers an empty or refused one.
std::string GetApplicationLayoutFolder(const char* settingsFile)
{
    const std::string config = GetConfigFolder();
    char sub[512] = {};
    {
        UtilIniFile ini(UtilIniFile::FullPath{}, (config + settingsFile).c_str());
        ini.GetString("KVT", "KVTPath", "KVT", sub, sizeof(sub));
    }
    char out[512] = {};
    // The emptiness test runs first, so an empty entry never reaches ResolveConfinedPath; a
    // non-zero result there also falls back to Config's own KVT folder.
    if (sub[0] == '\0' ||
        ResolveConfinedPath(out, sizeof(out), config.c_str(), config.c_str(), sub, '\\') != 0)
        CopyString(out, sizeof(out), (config + "KVT").c_str());
    std::string folder = out;
    // CachedDefinition compares layout paths with a folder by prefix. With the separator at the
    // end, "KVT" cannot match a neighbouring "KVT2".
    if (folder.empty() || folder.back() != kPathSep)
        folder.push_back(kPathSep);
    return folder;
}

UtilLayoutList::UtilLayoutList(const char* folder, const KvtVersionRange* range,
                               const char* sharedFolder)
{
    // range_ has to be settled before the shared folder is looked up, because GetLayoutFileFolder
    // creates its reader from it.
    if (range != nullptr)
        range_ = *range;
    if (folder != nullptr && *folder != '\0') {
        CopyString(folder_, sizeof(folder_), folder);
        hasFolder_ = true;
    }
    // An empty string is kept as it is, and Enumerate then skips the shared folder; only null asks
    // for the default one.
    if (sharedFolder != nullptr)
        CopyString(shared_, sizeof(shared_), sharedFolder);
    else
        GetLayoutFileFolder(range_, shared_, sizeof(shared_));
}

UtilLayoutList::~UtilLayoutList()
{
    Destroy();
}

// Drops the reader and the definition obtained from it together, so no pointer outlives its
// reader. Row -1000 matches no valid index; rows_ is kept.
void UtilLayoutList::Destroy()
{
    cached_.reset();
    cachedDefinition_ = nullptr;
    cachedRow_ = -1000;
}

// The caller owns the result. With a null path the revision gate is skipped, since such a reader
// only serves to ask for the format's folder and extension. Null means another kind, no memory, an
// unreadable revision or one out of range.
UtilLayoutFile* UtilLayoutList::CreateLayoutFile(const KvtVersionRange& range, const char* path,
                                                 const char* root)
{
    if (range.kind != 1)
        return nullptr;
    UtilKVT* reader = new (std::nothrow) UtilKVT(path, range.application, root);
    if (reader == nullptr || path == nullptr)
        return reader;
    int major = 0, minor = 0;
    if (!reader->GetRevision(&major, &minor) || !IsLayoutVersionInRange(range, major, minor)) {
        delete reader;
        return nullptr;
    }
    return reader;
}

int UtilLayoutList::IsLayoutVersionInRange(const KvtVersionRange& r, int major, int minor)
{
    const bool aboveMin = major > r.minMajor || (major == r.minMajor && minor >= r.minMinor);
    const bool belowMax = major < r.maxMajor || (major == r.maxMajor && minor <= r.maxMinor);
    return aboveMin && belowMax ? 1 : 0;
}

int UtilLayoutList::GetLayoutFileFolder(const KvtVersionRange& range, char* out, size_t size)
{
    std::unique_ptr<UtilLayoutFile> reader(CreateLayoutFile(range, nullptr));
    return reader ? reader->GetFolder(out, size) : 0;
}

int UtilLayoutList::GetLayoutFileExtension(const KvtVersionRange& range, char* out, size_t size)
{
    std::unique_ptr<UtilLayoutFile> reader(CreateLayoutFile(range, nullptr));
    return reader ? reader->GetExtension(out, size) : 0;
}

namespace
{
struct WalkContext {
    const KvtVersionRange* range;
    const char* root;
    std::vector<LayoutSummary>* rows;
};

// Called by WalkFolder for a file it finds; the reader lives only for this call, so just the
// summary row is kept.
void AddLayoutFile(const PhotoFileRecord& record, void* user)
{
    WalkContext* ctx = static_cast<WalkContext*>(user);
    std::unique_ptr<UtilLayoutFile> reader(
        UtilLayoutList::CreateLayoutFile(*ctx->range, record.path, ctx->root));
    if (!reader)
        return;
    LayoutSummary row;
    // A file the full read refuses (cut short, damaged) is not offered at all: choosing it
    // could only end in a layout error.
    LayoutDefinition* def = nullptr;
    if (reader->ReadSummary(&row) == 1 && reader->Read(&def) == 1) {
        // The index is taken before the push, so it equals the row's position in the list, which
        // is the number CachedDefinition expects.
        row.index = static_cast<int>(ctx->rows->size());
        ctx->rows->push_back(row);
    }
}
} // namespace

void UtilLayoutList::AddFolder(const char* folder)
{
    char ext[8] = {};
    if (!GetLayoutFileExtension(range_, ext, sizeof(ext)))
        return;
    WalkExtension table[1] = {};
    CopyString(table[0], sizeof(table[0]), ext);
    // The walked folder is also the root for quoted paths. CachedDefinition must pick the same
    // root when it reads the file again.
    WalkContext ctx{&range_, folder, &rows_};
    WalkFolder(folder, table, 1, AddLayoutFile, &ctx, true);
}

// Application rows come before shared ones, and a layout present in both folders is listed twice.
// Row numbers hold until the next call. The result is 0 even when no layout was found.
int UtilLayoutList::Enumerate(std::vector<LayoutSummary>* rows, int* count)
{
    // A new enumeration may put another file at a cached row index.
    Destroy();
    rows_.clear();
    rows_.reserve(200);
    if (hasFolder_)
        AddFolder(folder_);
    if (shared_[0] != '\0')
        AddFolder(shared_);
    if (rows != nullptr)
        *rows = rows_;
    if (count != nullptr)
        *count = static_cast<int>(rows_.size());
    return 0;
}

// Keeps one reader, that of the last row, so repeated calls for a row parse its file once. The
// definition handed out must not be used after another row is asked for, Enumerate or Destroy. On
// an error *out is left alone.
int UtilLayoutList::CachedDefinition(int row, LayoutDefinition** out)
{
    if (row < 0 || row >= static_cast<int>(rows_.size()))
        return ERR_UNSUPPORTED;
    if (row != cachedRow_ || !cached_) {
        // Clearing first leaves cachedRow_ at -1000 if a step below fails, so the next call for
        // this row tries the file again.
        Destroy();
        const LayoutSummary& s = rows_[static_cast<size_t>(row)];
        const char* root =
            hasFolder_ && std::strncmp(s.layoutPath, folder_, std::strlen(folder_)) == 0 ? folder_
                                                                                         : shared_;
        cached_.reset(CreateLayoutFile(range_, s.layoutPath, root));
        if (!cached_)
            return ERR_NOMEMORY;
        LayoutDefinition* def = nullptr;
        if (cached_->Read(&def) != 1) {
            cached_.reset();
            return ERR_BADFILE;
        }
        cachedDefinition_ = def;
        cachedRow_ = row;
    }
    *out = cachedDefinition_;
    return 0;
}

int UtilLayoutList::GetLayoutSettings(int row, PageSettings* page, FrameSettings* frame)
{
    LayoutDefinition* def = nullptr;
    const int rc = CachedDefinition(row, &def);
    if (rc != 0)
        return rc;
    ConvertPageSettings(page, *def);
    ConvertFrameSettings(frame, *def);
    return 0;
}

// Bypasses the cache and passes no root, so quoted paths are held to the file's own folder. Both
// outputs are written only after a successful read.
int UtilLayoutList::GetLayoutSettingsFromFile(const char* path, PageSettings* page,
                                              FrameSettings* frame)
{
    std::unique_ptr<UtilLayoutFile> reader(CreateLayoutFile(range_, path));
    if (!reader)
        return ERR_NOMEMORY;
    LayoutDefinition* def = nullptr;
    if (reader->Read(&def) != 1)
        return ERR_BADFILE;
    ConvertPageSettings(page, *def);
    ConvertFrameSettings(frame, *def);
    return 0;
}

// A null *out means that no document was allocated. Otherwise the caller owns it and must delete
// it, even with an error code. The two unnamed numbers are ignored.
int UtilLayoutList::CreateDocument(UtilDocument** out, int row, int, int, const PhotoRecord* photos,
                                   int count, const DocumentResources* resources)
{
    *out = nullptr;
    LayoutDefinition* def = nullptr;
    const int rc = CachedDefinition(row, &def);
    if (rc != 0)
        return rc;
    UtilDocument* doc = new (std::nothrow) UtilDocument();
    if (doc == nullptr)
        return ERR_NOMEMORY;
    *out = doc;
    return doc->Create(*def, photos, count, resources);
}

int UtilLayoutList::CreateDocumentFromFile(UtilDocument** out, const char* path, int, int,
                                           const PhotoRecord* photos, int count,
                                           const DocumentResources* resources)
{
    // The same codes as the row-based call, and the document's own result: a caller must
    // not go on with a half-built document.
    *out = nullptr;
    std::unique_ptr<UtilLayoutFile> reader(CreateLayoutFile(range_, path));
    if (!reader)
        return ERR_NOMEMORY;
    LayoutDefinition* def = nullptr;
    if (reader->Read(&def) != 1)
        return ERR_BADFILE;
    UtilDocument* doc = new (std::nothrow) UtilDocument();
    if (doc == nullptr)
        return ERR_NOMEMORY;
    *out = doc;
    return doc->Create(*def, photos, count, resources);
}
