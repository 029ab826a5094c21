// The platform base: code-page conversion, per-user folders, the registry store, the
// single-instance lock and library loading.
#include "platform/CodePage.h"
#include "platform/Registry.h"
#include "platform/SharedLibrary.h"
#include "platform/SingleInstance.h"
#include "platform/UserFolders.h"
#include "support/TempDir.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

TEST(CodePageConversion, ShiftJisRoundTrip)
{
    const std::string utf8 = "\xE5\x86\x99\xE7\x9C\x9F photo"; // two kanji and ASCII
    std::string sjis = Utf8ToCp932(utf8);
    // Each kanji shrinks from three bytes to two and the space and five letters stay one byte
    // each, so 12 bytes of UTF-8 become 4 + 6 = 10.
    EXPECT_EQ(sjis.size(), 4u + 6u);
    EXPECT_EQ(Cp932ToUtf8(sjis), utf8);
    EXPECT_EQ(Cp932ToUtf8("\x83"), "?"); // a lone lead byte is replaced, not swallowed
}

TEST(UserFolders, PerUserFoldersAreMadePrivate)
{
    TempDir dir;
    // Declared after the TempDir, so it is destroyed first, while the folder it points to still
    // exists.
    ScopedEnv cache("XDG_CACHE_HOME", dir.Path().c_str());
    ASSERT_TRUE(EnsureUserFolders());
    EXPECT_EQ(GetTempsFolder(), dir.Path() + "kestrova/Temps/");
    struct stat st {
    };
    ASSERT_EQ(::stat(GetThumbnailTempsFolder().c_str(), &st), 0);
    // The mask drops the file type bits from the mode, leaving the permissions: 0700 lets the
    // owner in and nobody else.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // The override has no closing slash, yet each folder below must end in one, since callers
    // append file names directly.
    ScopedEnv install("KESTROVA_INSTALL_DIR", "/opt/kv");
    EXPECT_EQ(GetInstallFolder(), "/opt/kv/");
    EXPECT_EQ(GetConfigFolder(), "/opt/kv/Config/");
    EXPECT_EQ(GetDriversFolder(), "/opt/kv/drivers/");
}

TEST(Registry, ValuesRoundTripAndKeysIgnoreCase)
{
    TempDir dir;
    ScopedEnv root("KESTROVA_REGISTRY_ROOT", dir.Path().c_str());
    const char* key = "SoftWare\\VARNO\\VARNO Kestrova3.1\\UserConfigs";
    EXPECT_FALSE(RegKeyExists(RegRoot::CurrentUser, key));
    ASSERT_TRUE(RegWriteDword(RegRoot::CurrentUser, key, "MINIMUMTHUMBNAILSIZEX", 160));
    // All 32 bits set: the value must survive storage unclipped, so that the signed cast below
    // gives -1.
    ASSERT_TRUE(RegWriteDword(RegRoot::CurrentUser, key, "NEG", 0xFFFFFFFFu));
    // The text holds spaces and an equals sign, and must come back whole rather than cut at
    // either.
    ASSERT_TRUE(RegWriteString(RegRoot::CurrentUser,
                               "Software\\VARNO\\VARNO Kestrova3.1\\UserDefaults", "GETFOLDERPATH",
                               "/home/u/Pictures = mine"));
    uint32_t v = 0;
    EXPECT_TRUE(RegReadDword(RegRoot::CurrentUser,
                             "software\\varno\\varno kestrova3.1\\userconfigs",
                             "minimumthumbnailsizex", &v));
    EXPECT_EQ(v, 160u);
    EXPECT_TRUE(RegReadDword(RegRoot::CurrentUser, key, "NEG", &v));
    EXPECT_EQ(static_cast<int32_t>(v), -1);
    std::string s;
    EXPECT_TRUE(RegReadString(RegRoot::CurrentUser,
                              "SOFTWARE\\VARNO\\VARNO Kestrova3.1\\UserDefaults", "GetFolderPath",
                              &s));
    EXPECT_EQ(s, "/home/u/Pictures = mine");
    // Types do not mix, missing values are missing.
    EXPECT_FALSE(RegReadString(RegRoot::CurrentUser, key, "NEG", &s));
    EXPECT_FALSE(RegReadDword(RegRoot::CurrentUser, key, "ABSENT", &v));
    // Overwrite keeps one value.
    ASSERT_TRUE(RegWriteDword(RegRoot::CurrentUser, key, "minimumthumbnailsizex", 200));
    EXPECT_TRUE(RegReadDword(RegRoot::CurrentUser, key, "MINIMUMTHUMBNAILSIZEX", &v));
    EXPECT_EQ(v, 200u);
    // The two roots are apart.
    EXPECT_FALSE(RegKeyExists(RegRoot::LocalMachine, key));
}

TEST(Registry, ShippedLocalMachineValues)
{
    ScopedEnv root("KESTROVA_REGISTRY_ROOT", nullptr);
    // The two string literals are joined at compile time, so the macro must expand to a literal.
    // The values read below then come from the data folder of the source tree.
    ScopedEnv install("KESTROVA_INSTALL_DIR", KESTROVA_SOURCE_DIR "/data");
    uint32_t v = 0;
    ASSERT_TRUE(RegReadDword(RegRoot::LocalMachine,
                             "Software\\VARNO\\VARNO Kestrova3.1\\KVT_VERSION", "MinMinorNumber",
                             &v));
    EXPECT_EQ(v, 10u);
    std::string path;
    EXPECT_TRUE(
        RegReadString(RegRoot::LocalMachine, "Software\\VARNO\\VARNO Kestrova3.1", "PATH", &path));
}

TEST(SingleInstance, SecondHolderIsRefusedUntilTheFirstEnds)
{
    TempDir dir;
    ScopedEnv run("XDG_RUNTIME_DIR", dir.Path().c_str());
    SingleInstance first("VARNO Kestrova3.0");
    // Taken before the fork, so the parent already holds the lock when the child tries for it.
    ASSERT_TRUE(first.Acquire());
    // Another process cannot take it while we hold it.
    pid_t pid = ::fork();
    if (pid == 0) {
        // The child makes its own object and reports by exit code: 0 when refused, 1 when it got
        // the lock. It leaves through _exit, which runs no destructors, so the copies of the
        // parent's objects are not torn down in the child.
        SingleInstance second("VARNO Kestrova3.0");
        ::_exit(second.Acquire() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // A child killed by a signal has no valid exit code, so a normal exit is checked first.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    {
        // The first lock is still held here, so success shows that the lock goes by name.
        SingleInstance other("Other name");
        EXPECT_TRUE(other.Acquire());
    }
}

TEST(SharedLibrary, OnlyAbsolutePathsAreLoaded)
{
    SharedLibrary lib;
    // The dynamic loader would look up a bare name along its search path; the wrapper must refuse
    // it even where the library is installed.
    EXPECT_FALSE(lib.Load("libm.so.6"));
    EXPECT_FALSE(lib.IsLoaded());
    EXPECT_FALSE(lib.Load("/nonexistent/lib.so"));
    const char* libm = "/lib/x86_64-linux-gnu/libm.so.6";
    // The path fits only some systems; elsewhere this block is skipped and only the refusals are
    // tested.
    if (::access(libm, R_OK) == 0) {
        ASSERT_TRUE(lib.Load(libm));
        // The type given must match the real signature, as a symbol carries no type to check it
        // against.
        auto cosFn = lib.Function<double (*)(double)>("cos");
        ASSERT_NE(cosFn, nullptr);
        EXPECT_DOUBLE_EQ(cosFn(0.0), 1.0);
        EXPECT_EQ(lib.Symbol("no_such_symbol_here"), nullptr);
    }
}

} // namespace
