// `cmake --install` of this build into a staging folder, as a packager does it (DESTDIR): the
// program, its data and our libraries land in bin/, share/kestrova/ and lib/kestrova/ with the
// desktop's files beside them, and the installed copy runs headless from its prefix and from
// a moved copy of it, finding its data and libraries from its own place and writing nothing
// into the install.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/ChildProcess.h"

namespace fs = std::filesystem;

namespace
{

std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A program found on PATH; empty when there is none.
std::string OnPath(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::stringstream folders(path ? path : "/usr/bin:/bin");
    for (std::string folder; std::getline(folders, folder, ':');) {
        const fs::path candidate = fs::path(folder) / name;
        if (!folder.empty() && ::access(candidate.c_str(), X_OK) == 0)
            return candidate.string();
    }
    return std::string();
}

// The width and height a PNG file's header gives; 0 x 0 when it is no PNG.
std::pair<uint32_t, uint32_t> PngSize(const fs::path& path)
{
    const std::string bytes = ReadText(path);
    if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 ||
        bytes.compare(12, 4, "IHDR") != 0)
        return {0, 0};
    const auto be32 = [&](size_t at) {
        uint32_t v = 0;
        for (size_t i = 0; i < 4; ++i)
            v = v << 8 | static_cast<uint8_t>(bytes[at + i]);
        return v;
    };
    return {be32(16), be32(20)};
}

// Every entry below a folder with its kind, size and last change, by relative path.
std::map<std::string, std::string> Snapshot(const fs::path& root)
{
    std::map<std::string, std::string> entries;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(root)) {
        struct stat st {
        };
        ::lstat(e.path().c_str(), &st);
        std::ostringstream what;
        what << (st.st_mode & S_IFMT) << ' ' << st.st_size << ' ' << st.st_mtim.tv_sec << '.'
             << st.st_mtim.tv_nsec;
        entries[fs::relative(e.path(), root).string()] = what.str();
    }
    return entries;
}

// The install of this build into a staging folder of the test's own home, removed at the end.
class StagedInstall : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        const char* home = std::getenv("HOME");
        ASSERT_NE(nullptr, home);
        work_ = fs::path(home) / "install-test";
        fs::create_directories(work_);
        stage_ = work_ / "stage";
        const ChildRun run =
            RunChild(KESTROVA_CMAKE_COMMAND, {"--install", KESTROVA_BINARY_DIR}, work_.string(),
                     {{"DESTDIR", stage_.string()}}, 600);
        ASSERT_TRUE(run.exited && run.code == 0) << run.out << run.err;
        prefix_ = fs::path(stage_.string() + KESTROVA_INSTALL_PREFIX);
        ASSERT_TRUE(fs::is_directory(prefix_)) << prefix_;
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(work_, ec);
    }

    // Runs an installed program headless, as nothing but its own place tells it where it is,
    // with the file printer writing into `printed`.
    ChildRun RunInstalled(const fs::path& program, const std::vector<std::string>& args,
                          const fs::path& printed, std::vector<EnvChange> extra = {})
    {
        std::vector<EnvChange> env = {
            {"DISPLAY", std::nullopt},
            {"WAYLAND_DISPLAY", std::nullopt},
            {"QT_QPA_PLATFORM", std::nullopt},
            {"KESTROVA_INSTALL_DIR", std::nullopt},
            {"KESTROVA_REGISTRY_ROOT", std::nullopt},
            {"KESTROVA_DRIVER_PROFILE", std::nullopt},
            {"KESTROVA_PRINTER_SOURCES", "file"},
            {"KESTROVA_PRINT_FOLDER", printed.string()},
        };
        env.insert(env.end(), extra.begin(), extra.end());
        const fs::path scratch = work_ / "scratch";
        fs::create_directories(scratch);
        return RunChild(program.string(), args, scratch.string(), env);
    }

    fs::path work_;
    fs::path stage_;
    fs::path prefix_;
};

} // namespace

TEST_F(StagedInstall, LaysOutTheProgramItsDataLibrariesAndDesktopFiles)
{
    const fs::path bin = prefix_ / KESTROVA_INSTALL_BINDIR;
    const fs::path share = prefix_ / KESTROVA_INSTALL_DATADIR;
    const fs::path data = share / "kestrova";
    const fs::path lib = prefix_ / KESTROVA_INSTALL_LIBDIR / "kestrova";
    const std::string id = KESTROVA_APP_ID;
    struct Entry {
        fs::path path;
        bool executable;
    };
    const Entry present[] = {
        {bin / "kestrova", true},
        {data / "Config" / "VRKS3.CFG", false},
        {data / "Config" / "ui.def", false},
        {data / "Config" / "KVT" / "A4_4.KVF", false},
        {data / "Config" / "Image" / "OPENING.bmp", false},
        {data / "MANUAL" / "F001.HTM", false},
        {data / "MANUAL" / "F013.HTM", false},
        {data / "registry" / "registry.ini", false},
        {data / "Examples" / "print-example", true},
        {data / "Examples" / "start.ini", false},
        {data / "Examples" / "Photos" / "photo1.jpg", false},
        {lib / "vrset32.so", false},
        {lib / "vrset32.ini", false},
        {lib / "vrcmlib.so", false},
        {lib / "twain32.so", false},
        {share / "applications" / (id + ".desktop"), false},
        {share / "metainfo" / (id + ".metainfo.xml"), false},
        {share / "icons" / "hicolor" / "scalable" / "apps" / (id + ".svg"), false},
        {prefix_ / KESTROVA_INSTALL_MANDIR / "man1" / "kestrova.1", false},
    };
    for (const Entry& e : present) {
        EXPECT_TRUE(fs::is_regular_file(e.path)) << e.path;
        if (e.executable) {
            EXPECT_EQ(0, ::access(e.path.c_str(), X_OK)) << e.path;
        }
    }
    EXPECT_TRUE(fs::is_directory(data / "Config" / "PrintDataBase"));
    // Nothing of the build's own layout: the program alone in bin/, no library among the data.
    for (const fs::path& absent : {bin / "Config", bin / "drivers", bin / "registry",
                                   data / "drivers", data / "kestrova", data / "CMakeLists.txt"})
        EXPECT_FALSE(fs::exists(absent)) << absent;
    // The icon in every size of the theme it is drawn for.
    for (uint32_t size : {16u, 22u, 24u, 32u, 48u, 64u, 128u, 256u, 512u}) {
        const std::string folder = std::to_string(size) + "x" + std::to_string(size);
        const fs::path png = share / "icons" / "hicolor" / folder / "apps" / (id + ".png");
        EXPECT_EQ(std::make_pair(size, size), PngSize(png)) << png;
    }
    // The menu entry starts the program with the photos a file manager chose, for the photo
    // kinds it reads, under the icon installed beside it.
    const std::string entry = ReadText(share / "applications" / (id + ".desktop"));
    for (const std::string& line : std::vector<std::string>{
             "Exec=kestrova %F\n", "Icon=" + id + "\n", "MimeType=image/jpeg;image/tiff;image/bmp;\n"})
        EXPECT_NE(std::string::npos, entry.find(line)) << line;
}

TEST_F(StagedInstall, TheDesktopFilesPassTheirValidators)
{
    const fs::path share = prefix_ / KESTROVA_INSTALL_DATADIR;
    const std::string id = KESTROVA_APP_ID;
    struct Check {
        const char* tool;
        std::vector<std::string> args;
    };
    const Check checks[] = {
        {"desktop-file-validate", {(share / "applications" / (id + ".desktop")).string()}},
        {"appstreamcli",
         {"validate", "--no-net", "--no-color",
          (share / "metainfo" / (id + ".metainfo.xml")).string()}},
        // A manual page without a warning of the formatter.
        {"groff",
         {"-man", "-ww", "-z", (prefix_ / KESTROVA_INSTALL_MANDIR / "man1" / "kestrova.1").string()}},
    };
    for (const Check& c : checks) {
        SCOPED_TRACE(c.tool);
        const std::string tool = OnPath(c.tool);
        ASSERT_FALSE(tool.empty()) << c.tool << " is missing: scripts/setup installs it";
        const ChildRun run = RunChild(tool, c.args, work_.string(), {});
        EXPECT_TRUE(run.exited && run.code == 0) << run.out << run.err;
        if (std::string(c.tool) != "appstreamcli") {
            EXPECT_EQ("", run.out + run.err);
        }
    }
    // The version the software centre shows is the program's own.
    const ChildRun version =
        RunInstalled(prefix_ / KESTROVA_INSTALL_BINDIR / "kestrova", {"--version"}, work_);
    ASSERT_EQ(0, version.code) << version.err;
    const std::string number = version.out.substr(version.out.find(' ') + 1);
    EXPECT_NE(std::string::npos,
              ReadText(share / "metainfo" / (id + ".metainfo.xml"))
                  .find("<release version=\"" + number.substr(0, number.size() - 1) + "\""))
        << version.out;
}

TEST_F(StagedInstall, RunsFromItsPrefixAndFromAMovedCopyWritingNothingIntoIt)
{
    const std::map<std::string, std::string> before = Snapshot(prefix_);
    const fs::path moved = work_ / "elsewhere" / "prefix";
    struct Place {
        const char* name;
        fs::path prefix;
    };
    const Place places[] = {{"the staged prefix", prefix_}, {"a moved copy", moved}};
    for (const Place& place : places) {
        SCOPED_TRACE(place.name);
        if (place.prefix == moved) {
            fs::create_directories(moved.parent_path());
            fs::rename(prefix_, moved);
        }
        const fs::path data = place.prefix / KESTROVA_INSTALL_DATADIR / "kestrova";
        const fs::path lib = place.prefix / KESTROVA_INSTALL_LIBDIR / "kestrova";
        // It finds its help pages.
        const ChildRun help =
            RunInstalled(place.prefix / KESTROVA_INSTALL_BINDIR / "kestrova", {"--help"}, work_);
        EXPECT_EQ(0, help.code) << help.err;
        EXPECT_NE(std::string::npos,
                  help.out.find("\nHelp pages: " + (data / "MANUAL" / "F001.HTM").string() + "\n"))
            << help.out;
        // It prints a start file, with our driver-settings library loaded from its own lib/.
        const fs::path printed = work_ / "printed" / place.name;
        fs::create_directories(printed);
        const fs::path trace = work_ / "loader" / place.name;
        fs::create_directories(trace);
        const ChildRun run =
            RunInstalled(data / "Examples" / "print-example", {}, printed,
                         {{"LD_DEBUG", "files"}, {"LD_DEBUG_OUTPUT", (trace / "ld").string()}});
        EXPECT_TRUE(run.exited) << "signal " << run.signal;
        EXPECT_EQ(0, run.code) << run.err;
        int pdfs = 0;
        for (const std::string& line : NonEmptyLines(run.out)) {
            if (line.rfind("printed: ", 0) != 0)
                continue;
            const fs::path pdf = line.substr(9);
            EXPECT_EQ(printed, pdf.parent_path());
            EXPECT_TRUE(fs::is_regular_file(pdf)) << pdf;
            ++pdfs;
        }
        EXPECT_EQ(2, pdfs) << run.out << run.err;
        std::string loaded;
        for (const fs::directory_entry& e : fs::directory_iterator(trace))
            loaded += ReadText(e.path());
        EXPECT_NE(std::string::npos, loaded.find("file=" + (lib / "vrset32.so").string()))
            << "the driver-settings library comes from " << lib;
    }
    EXPECT_EQ(before, Snapshot(moved)) << "the program wrote into its install";
}
