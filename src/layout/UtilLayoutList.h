// The layout catalogue: every accepted layout file of the application's and the shared layout
// folder, the settings of a layout, and the making of layout documents.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "layout/UtilDocument.h"
#include "layout/UtilKVT.h"

struct KvtVersionRange {
    int kind = 1;
    int maxMajor = 2;
    int maxMinor = 10;
    int minMajor = 2;
    int minMinor = 10;
    char application[36] = "VARNO Kestrova";
};

// The application's layout folder: the install folder's Config joined with [KVT] KVTPath of
// the settings file (default "KVT"), kept inside Config; with a trailing separator.
std::string GetApplicationLayoutFolder(const char* settingsFile = "VRKS3.CFG");

class UtilLayoutList
{
  public:
    // folder: the application's layout folder, or null. sharedFolder: the second folder
    // walked (null: the shared per-user layout folder; "" : none, for tests).
    UtilLayoutList(const char* folder, const KvtVersionRange* range,
                   const char* sharedFolder = nullptr);
    ~UtilLayoutList();
    UtilLayoutList(const UtilLayoutList&) = delete;
    UtilLayoutList& operator=(const UtilLayoutList&) = delete;

    void Destroy();
    // The rows of this enumeration; the previous rows and the cached reader are forgotten.
    int Enumerate(std::vector<LayoutSummary>* rows, int* count);
    int GetLayoutSettings(int row, PageSettings* page, FrameSettings* frame);
    int GetLayoutSettingsFromFile(const char* path, PageSettings* page, FrameSettings* frame);
    // The document is handed out whenever one was allocated, also when Create failed.
    int CreateDocument(UtilDocument** out, int row, int, int, const PhotoRecord* photos, int count,
                       const DocumentResources* resources);
    int CreateDocumentFromFile(UtilDocument** out, const char* path, int, int,
                               const PhotoRecord* photos, int count,
                               const DocumentResources* resources);

    static UtilLayoutFile* CreateLayoutFile(const KvtVersionRange& range, const char* path,
                                            const char* root = nullptr);
    static int IsLayoutVersionInRange(const KvtVersionRange& range, int major, int minor);
    static int GetLayoutFileFolder(const KvtVersionRange& range, char* out, size_t size);
    static int GetLayoutFileExtension(const KvtVersionRange& range, char* out, size_t size);

  private:
    int CachedDefinition(int row, LayoutDefinition** out);
    void AddFolder(const char* folder);

    KvtVersionRange range_;
    char folder_[512] = {};
    bool hasFolder_ = false;
    char shared_[512] = {};
    std::vector<LayoutSummary> rows_;
    int cachedRow_ = -1000;
    std::unique_ptr<UtilLayoutFile> cached_;
    LayoutDefinition* cachedDefinition_ = nullptr;
};
