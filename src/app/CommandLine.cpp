// The command line, read before anything else starts.
#include "app/CommandLine.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "app/AppSettings.h"
#include "app/AppState.h"
#include "app/StartFile.h"
#include "common/Strings.h"
#include "platform/Version.h"

namespace fs = std::filesystem;

namespace
{

CommandLine Wrong(std::string problem, bool showUsage)
{
    CommandLine line;
    line.ask = CommandLine::Ask::Wrong;
    line.problem = std::move(problem);
    line.showUsage = showUsage;
    return line;
}

// Every argument from `first` on, joined with single blanks, leading blanks skipped.
std::string RestOfLine(const std::vector<std::string>& arguments, size_t first)
{
    std::string value;
    for (size_t i = first; i < arguments.size(); ++i) {
        if (i != first)
            value += ' ';
        value += arguments[i];
    }
    const size_t start = value.find_first_not_of(' ');
    return start == std::string::npos ? std::string() : value.substr(start);
}

// The path made absolute from the working folder, without "." steps; ".." stays, since a
// step back through a symbolic link is not the same as cutting the name before it.
std::string AbsolutePath(const std::string& given)
{
    std::error_code ec;
    const fs::path absolute = fs::absolute(fs::path(given), ec);
    if (ec)
        return given;
    fs::path kept;
    for (const fs::path& part : absolute)
        if (part != ".")
            kept /= part;
    return kept.string();
}

} // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& arguments)
{
    CommandLine line;
    bool photosOnly = false;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        if (a.empty())
            continue; // names nothing (it would stand for the working folder)
        if (photosOnly) {
            line.photos.push_back(a);
            continue;
        }
        if (a == "--") {
            photosOnly = true;
            continue;
        }
        if (a == "-f" || a == "-dpof") {
            const std::string value = RestOfLine(arguments, i + 1);
            if (value.empty())
                return Wrong(a == "-f" ? "-f needs the path of a start file (kestrova -f START.INI)"
                                       : "-dpof needs the path of a print order (kestrova -dpof "
                                         "ORDER)",
                             false);
            (a == "-f" ? line.startFile : line.printOrder) = value;
            break;
        }
        if (a == "--help" || a == "--version") {
            CommandLine answer;
            answer.ask = a == "--help" ? CommandLine::Ask::Help : CommandLine::Ask::Version;
            return answer;
        }
        if (a[0] == '-')
            return Wrong("unknown option \"" + a + "\"", true);
        line.photos.push_back(a);
    }
    if (!line.photos.empty() && (!line.startFile.empty() || !line.printOrder.empty()))
        return Wrong("photos cannot be given together with -f or -dpof", true);
    return line;
}

std::string UsageText(const std::string& installFolder)
{
    const std::string manual = installFolder + "MANUAL/F001.HTM";
    std::error_code ec;
    const bool found = fs::is_regular_file(manual, ec);
    return "Usage: kestrova [PHOTO | FOLDER]...\n"
           "       kestrova -f START.INI\n"
           "       kestrova -dpof ORDER\n"
           "Lay photos out on paper and print them.\n"
           "\n"
           "  PHOTO, FOLDER  the photos to start with (a folder with its sub-folders): the\n"
           "                 wizard opens at its photo step with them chosen\n"
           "  -f START.INI   read a start file; the rest of the command line is its path\n"
           "  -dpof ORDER    print a camera's print order; the rest of the command line is\n"
           "                 its path\n"
           "  --             every later argument is a photo or folder, even one that\n"
           "                 begins with '-'\n"
           "  --help         show this and exit\n"
           "  --version      show the version and exit\n"
           "\n"
           "Help pages: " +
           manual + (found ? "" : " (not found)") + "\n";
}

int AnswerCommandLine(const CommandLine& line)
{
    char installFolder[kPathBytes] = {};
    switch (line.ask) {
    case CommandLine::Ask::Run:
        return -1;
    case CommandLine::Ask::Help:
        GetInstallFolder(installFolder, sizeof installFolder);
        std::fputs(UsageText(installFolder).c_str(), stdout);
        std::fflush(stdout);
        return 0;
    case CommandLine::Ask::Version:
        std::printf("kestrova %s\n", GetProgramVersion());
        std::fflush(stdout);
        return 0;
    case CommandLine::Ask::Wrong:
        std::fprintf(stderr, "kestrova: %s.\n", line.problem.c_str());
        if (line.showUsage) {
            GetInstallFolder(installFolder, sizeof installFolder);
            std::fputs(UsageText(installFolder).c_str(), stderr);
        }
        return kExitWrongCommandLine;
    }
    return -1;
}

int UseCommandLinePhotos(AppState& s, const std::vector<std::string>& photos)
{
    std::vector<std::string> paths;
    paths.reserve(photos.size());
    for (const std::string& given : photos) {
        std::string path = AbsolutePath(given);
        std::error_code ec;
        if (fs::is_directory(path, ec)) {
            // A folder is walked from its real place (the walk follows no links).
            const fs::path real = fs::canonical(path, ec);
            if (!ec)
                path = real.string();
            if (path.back() != '/')
                path += '/';
        }
        // A path too long to keep stays in the list as an empty one: the panel reports it as
        // not readable instead of leaving it out unsaid.
        if (path.size() >= sizeof(s.startPhotos[0]))
            path.clear();
        paths.push_back(std::move(path));
    }
    if (paths.empty() || !SetStartPhotos(s, paths))
        return 0;
    s.startPhotosFromCommandLine = 1;
    s.currentPanel = PANEL_SELECTPHOTO;
    // The panel stays at its own step once the photos are in.
    s.startPanel = PANEL_SELECTPHOTO;
    return 1;
}
