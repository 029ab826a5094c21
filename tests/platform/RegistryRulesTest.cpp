// Registry writes that must be refused: the read-only local-machine root, names the format
// cannot hold, and a settings file that cannot be read or is not a file at all.
#include "platform/FileSystem.h"
#include "platform/Registry.h"
#include "support/HostileFiles.h"
#include "support/TempDir.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{

// The same text stands between the brackets of the registry.ini files the tests write by hand, so
// change them together; otherwise the read in LocalMachineIsReadOnly finds no such key.
const char* kKey = "Software\\VARNO\\VARNO Kestrova3.1";

// A file that cannot be opened gives an empty string, not an error, so the caller must make the
// file readable before it compares contents.
std::string Contents(const std::string& path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(RegistryRules, LocalMachineIsReadOnly)
{
    TempDir dir;
    ScopedEnv root("KESTROVA_REGISTRY_ROOT", dir.Path().c_str());
    std::filesystem::create_directories(dir.File("machine"));
    // This file is planted by hand because the calls below refuse to write to the machine root.
    // The "sz:" marks a text value and is not part of what the read returns.
    std::string file = dir.Write("machine/registry.ini", "[Software\\VARNO\\VARNO Kestrova3.1]\n"
                                                         "PATH=sz:kestrova\n");
    // The three refusals cover an existing value, a new value and a new key; the read after them
    // shows that PATH kept its text.
    EXPECT_FALSE(RegWriteString(RegRoot::LocalMachine, kKey, "PATH", "/elsewhere/kestrova"));
    EXPECT_FALSE(RegWriteDword(RegRoot::LocalMachine, kKey, "N", 1));
    EXPECT_FALSE(RegCreateKey(RegRoot::LocalMachine, "Software\\Other"));
    std::string v;
    ASSERT_TRUE(RegReadString(RegRoot::LocalMachine, kKey, "PATH", &v));
    EXPECT_EQ(v, "kestrova");
    EXPECT_EQ(GetRegistryRootFolder(RegRoot::LocalMachine), dir.File("machine/"));
    EXPECT_EQ(GetRegistryRootFolder(RegRoot::CurrentUser), dir.File("user/"));
}

TEST(RegistryRules, NamesTheFormatCannotHoldAreRefused)
{
    TempDir dir;
    ScopedEnv root("KESTROVA_REGISTRY_ROOT", dir.Path().c_str());
    // An '=' would end the name early and a line break would split the entry. The third case would
    // put "[Other]" on a line of its own, where it could pass for a section, and the fourth has no
    // section name at all.
    EXPECT_FALSE(RegWriteDword(RegRoot::CurrentUser, kKey, "A=B", 1));
    EXPECT_FALSE(RegWriteDword(RegRoot::CurrentUser, kKey, "A\nB", 1));
    EXPECT_FALSE(RegWriteDword(RegRoot::CurrentUser, "Key\n[Other]", "A", 1));
    EXPECT_FALSE(RegWriteDword(RegRoot::CurrentUser, "", "A", 1));
    ASSERT_TRUE(RegWriteDword(RegRoot::CurrentUser, kKey, "A", 7));
    uint32_t v = 0;
    EXPECT_TRUE(RegReadDword(RegRoot::CurrentUser, kKey, "A", &v));
    EXPECT_EQ(v, 7u);
    // Had "A\nB" been written as it stands, its second half would now read as a value named B.
    EXPECT_FALSE(RegReadDword(RegRoot::CurrentUser, kKey, "B", &v));
    // The write left no temporary file behind.
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.File("user")))
        files += e.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 1);
}

TEST(RegistryRules, AnUnreadableFileIsNeverReplaced)
{
    // Root reads a file whatever its mode, so chmod 0 would not cause the failure this test needs.
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind root";
    TempDir dir;
    ScopedEnv root("KESTROVA_REGISTRY_ROOT", dir.Path().c_str());
    ASSERT_TRUE(RegWriteDword(RegRoot::CurrentUser, kKey, "KEEP", 1));
    std::string file = dir.File("user/registry.ini");
    std::string before = Contents(file);
    ::chmod(file.c_str(), 0);
    // The folder is still writable, so putting a fresh file in place could succeed and would lose
    // KEEP. The write must fail instead, and the mode is restored afterwards so that Contents can
    // read the file again.
    EXPECT_FALSE(RegWriteDword(RegRoot::CurrentUser, kKey, "NEW", 2));
    ::chmod(file.c_str(), 0600);
    EXPECT_EQ(Contents(file), before);
}

// A settings file that is a device, a FIFO or larger than the settings cap is refused at once:
// its values read as missing (the defaults), one line on stderr names the file and why, and a
// later write leaves it as it stands.
TEST(RegistryRules, ASettingsFileThatIsNoFileIsRefusedAndLeftAlone)
{
    // The plant function makes the file at the given path and returns false when it cannot; why is
    // the reason expected in the message on stderr.
    struct Case {
        std::string what;
        std::function<bool(const std::string& file)> plant;
        std::string why;
    };
    std::vector<Case> cases;
    for (const HostileFile kind : AllHostileFiles())
        cases.push_back({HostileFileName(kind),
                         [kind](const std::string& file) { return PlantHostileFile(file, kind); },
                         "not a regular file"});
    cases.push_back({"a sparse file over the cap",
                     [](const std::string& file) {
                         // The temporary stream closes at the end of this statement, so the text
                         // is on file before truncate grows it to 8 << 20 = 8388608 bytes.
                         // A=dword:1 is a valid entry, so a reader that ignored the size would
                         // find A and fail the test.
                         std::ofstream(file) << "[Software\\VARNO\\VARNO Kestrova3.1]\nA=dword:1\n";
                         return ::truncate(file.c_str(), 8 << 20) == 0;
                     },
                     "larger than 1 MB"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        ScopedEnv root("KESTROVA_REGISTRY_ROOT", dir.Path().c_str());
        std::filesystem::create_directories(dir.File("user"));
        const std::string file = dir.File("user/registry.ini");
        ASSERT_TRUE(c.plant(file));
        struct stat before {
        };
        // lstat examines the entry itself, neither following a link nor opening it, so a FIFO
        // cannot block here.
        ASSERT_EQ(::lstat(file.c_str(), &before), 0);
        // One limit of five seconds covers both reads and the write; a device that never ends or a
        // FIFO without a writer must not hold them up.
        const auto start = std::chrono::steady_clock::now();
        testing::internal::CaptureStderr();
        uint32_t v = 0;
        EXPECT_FALSE(RegReadDword(RegRoot::CurrentUser, kKey, "A", &v));
        EXPECT_FALSE(RegKeyExists(RegRoot::CurrentUser, kKey));
        EXPECT_FALSE(RegWriteDword(RegRoot::CurrentUser, kKey, "A", 2));
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
        // The expected line is built by FsInputRefusal, so only the reason is spelled out in this
        // test.
        EXPECT_NE(said.find(FsInputRefusal(file.c_str(), FsInputKind::Settings, c.why)),
                  std::string::npos)
            << said;
        EXPECT_NE(said.find("left as it is"), std::string::npos) << said;
        struct stat after {
        };
        ASSERT_EQ(::lstat(file.c_str(), &after), 0);
        // A new file renamed over the old one would show another inode, and one rewritten in place
        // could show another size.
        EXPECT_EQ(after.st_ino, before.st_ino) << "replaced";
        EXPECT_EQ(after.st_size, before.st_size);
    }
}

} // namespace
