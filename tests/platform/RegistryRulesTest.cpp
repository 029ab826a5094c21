// Registry writes that must be refused: the read-only local-machine root, names the format
// cannot hold, and a settings file that cannot be read.
#include "platform/Registry.h"
#include "support/TempDir.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

const char* kKey = "Software\\VARNO\\VARNO Kestrova3.1";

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
    std::string file = dir.Write("machine/registry.ini", "[Software\\VARNO\\VARNO Kestrova3.1]\n"
                                                         "PATH=sz:kestrova\n");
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
    EXPECT_FALSE(RegWriteDword(RegRoot::CurrentUser, kKey, "A=B", 1));
    EXPECT_FALSE(RegWriteDword(RegRoot::CurrentUser, kKey, "A\nB", 1));
    EXPECT_FALSE(RegWriteDword(RegRoot::CurrentUser, "Key\n[Other]", "A", 1));
    EXPECT_FALSE(RegWriteDword(RegRoot::CurrentUser, "", "A", 1));
    ASSERT_TRUE(RegWriteDword(RegRoot::CurrentUser, kKey, "A", 7));
    uint32_t v = 0;
    EXPECT_TRUE(RegReadDword(RegRoot::CurrentUser, kKey, "A", &v));
    EXPECT_EQ(v, 7u);
    EXPECT_FALSE(RegReadDword(RegRoot::CurrentUser, kKey, "B", &v));
    // The write left no temporary file behind.
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.File("user")))
        files += e.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 1);
}

TEST(RegistryRules, AnUnreadableFileIsNeverReplaced)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind root";
    TempDir dir;
    ScopedEnv root("KESTROVA_REGISTRY_ROOT", dir.Path().c_str());
    ASSERT_TRUE(RegWriteDword(RegRoot::CurrentUser, kKey, "KEEP", 1));
    std::string file = dir.File("user/registry.ini");
    std::string before = Contents(file);
    ::chmod(file.c_str(), 0);
    EXPECT_FALSE(RegWriteDword(RegRoot::CurrentUser, kKey, "NEW", 2));
    ::chmod(file.c_str(), 0600);
    EXPECT_EQ(Contents(file), before);
}

} // namespace
