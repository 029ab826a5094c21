// The command line and the start file: another program can start this one with a start file
// ("-f") that hides panels, names the first panel, lists photos, chooses a layout, a paper
// kind and a print quality, and may ask for printing without any panel; or, without "-f",
// with a camera print order ("-dpof"). Both are read before the main window exists and
// change the application state only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct AppState;
struct LayoutSummary;
class PhotoFileList;

// The value of a switch: the switch must be a whole argument; its value is every argument
// after it joined with single blanks, leading blanks skipped. False when the switch is not
// there or its value is empty.
bool GetCommandLineArgument(const std::vector<std::string>& arguments, const char* name,
                            std::string* value);

// What became of a start file.
enum class StartFileOutcome {
    Missing,      // nothing there: nothing changes
    NotStartFile, // not a regular file, unreadable, or without a start-file section: left alone
    TooLarge,     // larger than kStartFileMaxBytes: not read, left alone
    Used,         // read and deleted; the state holds its instructions
    Failed,       // deleted; the wizard starts as without it (paper kind reset)
};

struct StartFileResult {
    StartFileOutcome outcome = StartFileOutcome::Missing;
    // The file asked for printing without any panel (before the step that failed, if any).
    bool askedForHiddenPrint = false;
    // Why the file was not used, in words (empty unless Failed or TooLarge).
    std::string failedStep;
    // Each listed photo that exists but was not taken, with the reason in words.
    std::vector<std::string> refusedPhotos;
};

// The largest start file that is read.
constexpr uint64_t kStartFileMaxBytes = 4u * 1024u * 1024u;

// Reads the start file at `path` (a path without a folder is in the current folder) into the
// state and deletes it when it is a start file. The one message box: in the hidden run mode,
// when none of the listed photos could be read.
StartFileResult LoadStartFile(AppState& state, const char* path);

// What became of the start file at `path`, in one line for whoever started the program
// ("start file PATH: not found", "... refused: REASON; deleted"); empty when it was used.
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
