// Start-up with a camera print order ("-dpof"): the order is read and checked before the main
// window exists, and what is left of it drives the wizard in DPOF mode.
#pragma once

#include <string>
#include <vector>

struct AppState;
struct DpofResult;
class UtilDPOF;

// What an order leaves for the wizard once its jobs have been checked.
struct DpofStartOrder {
    // Every distinct image path of the remaining jobs, in job order, exactly as the jobs hold
    // them.
    std::vector<std::string> photos;
};

// The fall-back rules on the parsed jobs. A job that is neither standard nor index loses its
// images under ABO and becomes a standard job otherwise. At a job's first image that cannot
// be read, an ABO job ends the order there (the job count becomes its index) and any other job
// loses its images. Lowers counts only; the reader still frees every job.
void ApplyDpofFallbacks(DpofResult* result, const std::string& realCardRoot);
// The distinct image paths of the jobs in job order (compared byte for byte).
DpofStartOrder CollectDpofPhotos(const DpofResult& result);

// The order's layout file: among the ".kvf" files of the folder (no sub-folders) with the
// newest last-write time, the one whose name compares greatest without case. Files that lead
// off the card are passed over. Empty when there is none.
std::string FindDpofLayoutFile(const char* orderFolder, const std::string& realCardRoot);

// Reads the order that "-dpof" names (the order file, or a card's folder holding
// MISC/AUTPRINT.MRK) into state.dpof and state.dpofResult, applies the fall-back rules and
// lists its photos as the start photos. 1 when the order can drive the wizard: panel 0 first,
// DPOF mode, one copy per photo. 0 otherwise; the order is then already released
// (state.dpof null) and the start photos are left as they were.
int LoadDpofStart(AppState& state, const char* path);

