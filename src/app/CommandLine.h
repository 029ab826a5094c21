// The program's command line: photos and folders to start with (as a file manager hands them
// over), a start file ("-f") or a camera's print order ("-dpof"), and the answers that need no
// window: --help, --version and a command line that cannot be used.
//
// The rule: the arguments are read in order. "-f" and "-dpof" count only as whole arguments;
// the rest of the command line after one of them, joined with single blanks and leading blanks
// skipped, is its path (a caller that does not quote a path with blanks still hands it over
// whole). "--" makes every later argument a photo or folder. "--help" and "--version" answer.
// Any other argument that begins with '-' is an unknown option; every other argument is a
// photo or a folder, whatever letters it holds ("my-file.jpg", "x-dpof/"). Photos do not go
// together with "-f" or "-dpof", and a switch without a path is refused.
#pragma once

#include <string>
#include <vector>

struct AppState;

struct CommandLine {
    enum class Ask {
        Run,     // start with what the fields below hold
        Help,    // the usage on stdout, exit 0
        Version, // the version on stdout, exit 0
        Wrong,   // `problem` (and the usage when `showUsage`) on stderr, exit 2
    };
    Ask ask = Ask::Run;
    std::string problem;
    bool showUsage = false;
    std::string startFile;           // the path after "-f"
    std::string printOrder;          // the path after "-dpof"
    std::vector<std::string> photos; // photos and folders, as given
};

// The exit code of a command line that cannot be used.
constexpr int kExitWrongCommandLine = 2;

CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// The usage lines, naming the help pages of the install folder.
std::string UsageText(const std::string& installFolder);

// Answers what needs no start (help, version, a wrong command line) on stdout or stderr and
// gives the exit code; -1 when the program is to start.
int AnswerCommandLine(const CommandLine& line);

// Hands photos and folders named on the command line to the select-photo panel: the wizard
// opens there with them chosen and stays at that step. Relative paths are taken from the
// working folder; a folder is walked with its sub-folders. 0 when the list cannot be had.
int UseCommandLinePhotos(AppState& state, const std::vector<std::string>& photos);
