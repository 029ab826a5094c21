// The global state record and the two flow tables.
#include "app/AppState.h"

#include <memory>

#include "common/DibImage.h"
#include "layout/UtilLayoutList.h"
#include "photos/UtilDPOF.h"

AppState::~AppState()
{
    // Also runs when the program's static objects are destroyed, possibly after an earlier
    // FreeAppStateData; the second pass is harmless because freed pointers are set to null.
    FreeAppStateData(*this);
}

namespace
{
AppState g_state;
}

AppState& GetAppState()
{
    return g_state;
}

void ResetAppState()
{
    // Rebuilt in place because the record cannot be assigned; the destructor frees what it owns
    // first, and its address stays the same.
    std::destroy_at(&g_state);
    std::construct_at(&g_state);
}

void SetNormalFlowTable(AppState& s)
{
    static const int next[FLOW_ENTRIES] = {1, 2, 3, 5, 5, 1};
    static const int back[FLOW_ENTRIES] = {-1, -1, 1, 2, 3, 3};
    // One value short of the table: entry 5's option is the DPOF job counter and keeps its count.
    // Entry 2 gets 1, so UsesLayoutPanel() is true.
    static const int option[FLOW_ENTRIES - 1] = {0, 0, 1, 0, RUNMODE_DIDOVORED};
    for (int i = 0; i < FLOW_ENTRIES; ++i) {
        s.flowTable[i].next = next[i];
        s.flowTable[i].back = back[i];
        if (i < FLOW_ENTRIES - 1)
            s.flowTable[i].option = option[i];
    }
}

void SetDpofFlowTable(AppState& s)
{
    static const int next[FLOW_ENTRIES] = {1, 3, -1, -1, -1, -1};
    // Entry 2 gets 2, so UsesLayoutPanel() is false; the 0 in entry 4 makes RunMode()
    // RUNMODE_DPOF.
    static const int option[FLOW_ENTRIES - 1] = {0, 0, 2, 0, 0};
    for (int i = 0; i < FLOW_ENTRIES; ++i) {
        s.flowTable[i].next = next[i];
        s.flowTable[i].back = -1;
        if (i < FLOW_ENTRIES - 1)
            s.flowTable[i].option = option[i];
    }
}

void FreeAppStateData(AppState& s)
{
    ReleaseDpofOrder(s); // an order still loaded at exit is freed with the rest
    s.photos.Free();
    // The keys go before the pictures they point at.
    s.mediaKeys.clear();
    for (DibImage& picture : s.mediaKeyPictures)
        FreeDibImage(&picture);
    s.mediaKeyPictures.clear();
    FreePrintSettings(&s.printSettings);
    delete s.kvtVersionRange;
    s.kvtVersionRange = nullptr;
    delete[] s.startPhotos;
    s.startPhotos = nullptr;
    s.startPhotoCount = 0;
    s.startFileRecords.clear();
}

void ReleaseDpofOrder(AppState& s)
{
    delete[] s.dpofLayoutFile;
    s.dpofLayoutFile = nullptr;
    delete s.dpof; // the reader's destroy frees its result with it
    s.dpof = nullptr;
    s.dpofResult = nullptr;
    delete[] s.startPhotos;
    s.startPhotos = nullptr;
    s.startPhotoCount = 0;
    s.dpofMode = 0;
    // Writes through the returned reference into flow entry 5; the run mode in entry 4 is left as
    // it was.
    s.DpofJobsPrinted() = 0;
}
