// Start-up with a print order. The images an order names are only probed here (a regular
// file whose first bytes read), never read whole: a card may name huge files, and a FIFO
// must never hold the start.
#include "app/DpofStart.h"

#include "app/AppState.h"
#include "common/FolderWalk.h"
#include "common/Strings.h"
#include "photos/UtilDPOF.h"
#include "printing/PrintCapabilities.h"

#include <cstring>
#include <unordered_set>

namespace
{

struct LayoutCandidate {
    uint64_t lastWrite = 0;
    std::string path;
    bool found = false;
    const std::string* realRoot = nullptr;
};

const char* BaseName(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return path.c_str() + (slash == std::string::npos ? 0 : slash + 1);
}

// Greater without case; names equal without case are told apart by their bytes, so the
// choice never depends on the order the folder lists them in.
bool NameGreater(const char* a, const char* b)
{
    char la[512], lb[512];
    CopyLowerCase(la, sizeof la, a);
    CopyLowerCase(lb, sizeof lb, b);
    const int c = std::strcmp(la, lb);
    return c != 0 ? c > 0 : std::strcmp(a, b) > 0;
}

void ConsiderLayout(const PhotoFileRecord& record, void* user)
{
    auto* best = static_cast<LayoutCandidate*>(user);
    if (!DpofPathStaysInside(*best->realRoot, record.path))
        return;
    const uint64_t t = record.lastWriteTime.Value();
    const std::string path = record.path;
    if (!best->found || t > best->lastWrite ||
        (t == best->lastWrite && NameGreater(BaseName(path), BaseName(best->path)))) {
        best->found = true;
        best->lastWrite = t;
        best->path = path;
    }
}

} // namespace

void ApplyDpofFallbacks(DpofResult* result, const std::string& realCardRoot)
{
    for (int32_t j = 0; j < result->jobCount; ++j) {
        DpofJob& job = result->jobs[j];
        if (job.type != DPOF_TYPE_STD && job.type != DPOF_TYPE_IDX) {
            if (job.fallback == DPOF_FAL_ABO)
                job.imageCount = 0;
            else
                job.type = DPOF_TYPE_STD;
        }
        for (int32_t i = 0; i < job.imageCount; ++i) {
            if (CanReadDpofImage(job.images[i].path, realCardRoot))
                continue;
            if (job.fallback == DPOF_FAL_ABO) {
                result->jobCount = j;
                return;
            }
            job.imageCount = 0;
            break;
        }
    }
}

DpofStartOrder CollectDpofPhotos(const DpofResult& result)
{
    DpofStartOrder order;
    std::unordered_set<std::string> seen;
    for (int32_t j = 0; j < result.jobCount; ++j) {
        const DpofJob& job = result.jobs[j];
        for (int32_t i = 0; i < job.imageCount; ++i)
            if (seen.insert(job.images[i].path).second)
                order.photos.emplace_back(job.images[i].path);
    }
    return order;
}

std::string FindDpofLayoutFile(const char* orderFolder, const std::string& realCardRoot)
{
    LayoutCandidate best;
    best.realRoot = &realCardRoot;
    WalkFolderByList(orderFolder, "kvf;", ConsiderLayout, &best, false);
    return best.found ? best.path : std::string();
}

static void DropDpofReader(AppState& state);

int LoadDpofStart(AppState& state, const char* path)
{
    DropDpofReader(state);
    if (!state.printSettings.driverName[0])
        return 0;
    char orderPath[512];
    if (!FindDpofOrderFile(path, orderPath, sizeof orderPath))
        return 0;
    state.dpof = new UtilDPOF(orderPath);
    DpofResult* result = nullptr;
    if (state.dpof->Parse(&result) != 1 || !result) {
        DropDpofReader(state);
        return 0;
    }
    state.dpofResult = result;
    state.flowTable[5].option = 0; // the DPOF job counter
    const std::string realRoot = DpofRealFolder(state.dpof->CardRoot());
    const std::string layout = FindDpofLayoutFile(state.dpof->OrderFolder(), realRoot);
    if (!layout.empty()) {
        state.dpofLayoutFile = new char[2][512]{};
        CopyString(state.dpofLayoutFile[0], 512, state.dpof->OrderFolder());
        CopyString(state.dpofLayoutFile[1], 512, layout.c_str());
    }
    ApplyDpofFallbacks(result, realRoot);
    const DpofStartOrder order = CollectDpofPhotos(*result);
    if (result->jobCount == 0 || order.photos.empty() ||
        !LoadDpofLayouts(&state.printerTables, state.configFolder, state.kvtFolder)) {
        DropDpofReader(state);
        return 0;
    }
    delete[] state.startPhotos;
    state.startPhotos = new char[order.photos.size()][512]{};
    for (size_t i = 0; i < order.photos.size(); ++i)
        CopyString(state.startPhotos[i], 512, order.photos[i].c_str());
    state.startPhotoCount = static_cast<int32_t>(order.photos.size());
    state.currentPanel = 0;
    state.dpofMode = 1;
    state.selectPhotoCount = 1;
    return 1;
}

// Lets go of the reader, its result and the layout block only: a failed start leaves the start
// photos and the mode as they were.
static void DropDpofReader(AppState& state)
{
    delete state.dpof;
    state.dpof = nullptr;
    state.dpofResult = nullptr;
    delete[] state.dpofLayoutFile;
    state.dpofLayoutFile = nullptr;
}
