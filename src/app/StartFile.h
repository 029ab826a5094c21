// The command line and the start file: another program can start this one with a start file
// ("-f") that hides panels, names the first panel, lists photos, chooses a layout, a paper
// kind and a print quality, and may ask for printing without any panel; or, without "-f",
// with a camera print order ("-dpof"). Both are read before the main window exists and
// change the application state only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/FileSystem.h"

struct AppState;
struct LayoutSummary;
class PhotoFileList;

// Hands the listed paths (each shorter than 512 bytes) to the state's start photos in one
// array, in their order; false when the array cannot be had (the old list stays).
bool SetStartPhotos(AppState& state, const std::vector<std::string>& paths);

// What became of a start file. A start file is deleted only once its job ran
// (RemoveStartFileOnceRun); every other one is left in place.
enum class StartFileOutcome {
    Missing,      // nothing there: nothing changes
    NotStartFile, // not a regular file, unreadable, or without a start-file section
    TooLarge,     // larger than kStartFileMaxBytes (or too many entries): not read
    Used,         // read; the state holds its instructions
    Failed,       // refused; the wizard starts as without it (paper kind reset)
};

struct StartFileResult {
    StartFileOutcome outcome = StartFileOutcome::Missing;
    // The file asked for printing without any panel (before the step that failed, if any).
    bool askedForHiddenPrint = false;
    // Why the file was not used, in words (empty when Used or Missing, and for a readable file
    // without a start-file section).
    std::string failedStep;
    // The file that was read, so that only that very file is ever deleted.
    FsFileIdentity identity;
    // Set by RemoveStartFileOnceRun once the file is gone.
    bool deleted = false;
    // Each listed photo that was not taken, with the reason in words ("PATH is missing",
    // "PATH refused: too small (...)").
    std::vector<std::string> refusedPhotos;
    // Photos read at start-up beyond the most a list holds (the first ones in sort order are
    // taken).
    int droppedPhotos = 0;
};

// The largest start file that is read.
constexpr uint64_t kStartFileMaxBytes = FsInputCap(FsInputKind::StartFile);

// Reads the start file at `path` (a path without a folder is in the current folder) into the
// state; the file itself stays. A refused start takes back what it made (the photos read and
// their cached thumbnails). The one message box: in the hidden run mode, when none of the
// listed photos could be read.
StartFileResult LoadStartFile(AppState& state, const char* path);

// Deletes a used start file once its job ran (the wizard started on it, or its print without
// panels completed), and only while the name still holds the file that was read. True when
// it is gone.
bool RemoveStartFileOnceRun(const std::string& path, StartFileResult* result);

// What became of the start file at `path`, in one line for whoever started the program
// ("start file PATH: not found", "... refused: REASON; left in place"); empty when it was
// used.
std::string DescribeStartFile(const std::string& path, const StartFileResult& result);

// The layout a start file names (an empty id: the first layout of the first paper size, in
// layout order; the id is filled in). 1 when it can be used, with its paper type, unique
// number and margin kind.
int FindStartLayout(AppState& state, std::string* layoutId, int* paperType, int* uniqueNo,
                    int* marginKind);

// Layout order: group, then order number, then the file name in byte order. A strict
// ordering (-1, 0, 1); equal rows keep their catalogue order under a stable sort.
int CompareLayoutOrder(const LayoutSummary& a, const LayoutSummary& b);

// Appends every accepted photo of the start paths (a path ending in a separator is a folder,
// walked with its sub-folders) to the list. The list's count. `refused`, when given, receives
// each file that exists but was not taken ("PATH refused: too small (...)").
int CollectStartFiles(AppState& state, PhotoFileList* list,
                      std::vector<std::string>* refused = nullptr);

// Reads the listed photos at once (sorted by the user's sort settings, at most 999) into the
// photo list, each with `copies` copies; the file records go to state.startFileRecords. 1 when
// at least one photo was added. For a print without panels (`forHiddenPrint`) nobody sees the
// photos before they print: they are not decoded here, and their cached thumbnails are made
// from the print's decode.
int BuildPhotoList(AppState& state, PhotoFileList* list, int copies, bool forHiddenPrint = false);

// The paper kind a start without instructions uses: every chosen kind becomes available, then
// with ink set 1 or 2 the kind of code 274, with ink set 3 that of 264, when the printer offers
// it, else the second kind.
void ResetStartPaperKind(AppState& state);
