// Fuzz target of the start file and the command line: any bytes as a start file load or fail
// cleanly, loading never deletes the file, and only a used start file goes once its job ran
// (a file without a start-file section is never deleted); the same bytes cut into
// arguments never give a switch a value taken from inside another argument.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "app/AppState.h"
#include "app/CommandLine.h"
#include "app/StartFile.h"
#include "common/UtilIniFile.h"

#include "FuzzScratch.h"

namespace
{

const char* const kSections[] = {"AvailablePanel", "SelectSource", "SelectPhoto",
                                 "StartPanel",     "LayoutSelect", "Print"};

bool Contains(const uint8_t* data, size_t size, const std::string& word)
{
    return std::string(reinterpret_cast<const char*>(data), size).find(word) != std::string::npos;
}

void CheckCommandLine(const uint8_t* data, size_t size)
{
    std::vector<std::string> args(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == '\n')
            args.emplace_back();
        else
            args.back() += char(data[i]);
    }
    const CommandLine line = ParseCommandLine(args);
    for (const char* name : {"-f", "-dpof"}) {
        const std::string& value = name[1] == 'f' ? line.startFile : line.printOrder;
        if (value.empty())
            continue;
        // The value must be whole arguments after the first whole switch.
        size_t at = 0;
        while (at < args.size() && args[at] != name)
            ++at;
        if (at == args.size())
            std::abort();
        std::string expected;
        for (size_t i = at + 1; i < args.size(); ++i)
            expected += (i > at + 1 ? " " : "") + args[i];
        expected.erase(0, expected.find_first_not_of(' '));
        if (value != expected)
            std::abort();
    }
    // A photo is a whole argument, never a piece of one.
    for (const std::string& photo : line.photos)
        if (photo.empty() || std::find(args.begin(), args.end(), photo) == args.end())
            std::abort();
    if (line.ask != CommandLine::Ask::Run && !line.photos.empty())
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CheckCommandLine(data, size);
    // Photo paths would send the folder walk through real folder trees: no parser work.
    if (Contains(data, size, "/") || Contains(data, size, "..") || Contains(data, size, "\\"))
        return 0;
    static const std::string folder = FuzzScratchFolder("start_file");
    static const int moved = ::chdir(folder.c_str());
    (void)moved;
    const std::string path = folder + "start.ini";
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    bool startSection = false;
    {
        UtilIniFile ini(UtilIniFile::FullPath{}, path.c_str());
        for (const char* section : kSections)
            startSection = startSection || ini.CountKeys(section) > 0;
    }
    ResetAppState();
    AppState& s = GetAppState();
    SetNormalFlowTable(s);
    s.startPanel = -1;
    std::snprintf(s.printSettings.driverName, sizeof s.printSettings.driverName, "%s",
                  "Fuzz Printer");
    std::snprintf(s.fileExtension, sizeof s.fileExtension, "%s", "jpg;");
    StartFileResult r = LoadStartFile(s, path.c_str());
    struct stat st {
    };
    if (::stat(path.c_str(), &st) != 0)
        std::abort();
    if (!startSection && r.outcome != StartFileOutcome::NotStartFile)
        std::abort();
    const bool removed = RemoveStartFileOnceRun(path, &r);
    if (removed != (r.outcome == StartFileOutcome::Used) ||
        (::stat(path.c_str(), &st) == 0) == removed)
        std::abort();
    ::unlink(path.c_str());
    FreeAppStateData(s);
    return 0;
}
