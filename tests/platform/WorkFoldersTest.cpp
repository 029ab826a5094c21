// The per-user folders on a hostile or half-set-up machine: work folders made private when
// missing and refused when something else stands in their place, the home folder without
// HOME, the ways the single-instance lock can fail, and registry saves that can neither
// be redirected through a planted link nor fail without a word.
#include "platform/Registry.h"
#include "platform/SingleInstance.h"
#include "platform/UserFolders.h"
#include "support/TempDir.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{

// Uses lstat so that a link is judged by itself and not by its target. A failed call gives 01000,
// which no masked mode can equal, so a missing path never passes for a folder with mode 0700.
unsigned ModeOf(const std::string& path)
{
    struct stat st {
    };
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 0777 : 01000;
}

// A file that cannot be opened reads as an empty string, so a comparison with expected text fails
// rather than throws.
std::string Contents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Drops trailing slashes but keeps a lone "/": "/a/b//" becomes "/a/b". This matters because lstat
// on "link/" looks through the link, and a symlink cannot be created at a name that ends in a
// slash.
std::string NoSep(std::string s)
{
    while (s.size() > 1 && s.back() == '/')
        s.pop_back();
    return s;
}

// Each case plants one obstacle, then asks for the Temps folder. Accepted cases must end with
// private modes; refused ones must give a reason and leave the photo folder alone.
TEST(WorkFolders, MissingFoldersAreMadePrivateAndStrangersAreRefused)
{
    struct Case {
        const char* what;
        // Puts something at the place of Temps (or of the cache root); false skips the case.
        std::function<bool(const TempDir&, const std::string& cacheRoot)> plant;
        // A fragment looked for in the reported problem, not the whole message.
        const char* problem; // empty: accepted
    } cases[] = {
        {"nothing there", [](const TempDir&, const std::string&) { return true; }, ""},
        {"an open folder of ours",
         [](const TempDir&, const std::string& root) {
             // The wide modes are set by chmod after creation because the umask would trim them.
             // Both levels must come back as 0700.
             fs::create_directories(root + "Temps");
             ::chmod((root + "Temps").c_str(), 0777);
             ::chmod(root.c_str(), 0755);
             return true;
         },
         ""},
        {"a link to a photo folder",
         [](const TempDir& dir, const std::string& root) {
             // Only the root is made, so the name Temps stays free for the link.
             fs::create_directories(root);
             fs::create_directory_symlink(dir.File("photos"), root + "Temps");
             return true;
         },
         "is a symbolic link"},
        {"the cache root a link",
         [](const TempDir& dir, const std::string& root) {
             // The root ends in a slash, and parent_path of "cache/kestrova/" is "cache/kestrova"
             // itself. Without NoSep that folder would be created and the link could not take its
             // place.
             fs::create_directories(fs::path(NoSep(root)).parent_path());
             fs::create_directory_symlink(dir.File("photos"), NoSep(root));
             return true;
         },
         "is a symbolic link"},
        {"a file",
         [](const TempDir& dir, const std::string& root) {
             fs::create_directories(root);
             dir.Write("cache/kestrova/Temps", "x");
             return true;
         },
         "is not a folder"},
        {"another user's folder",
         [](const TempDir&, const std::string& root) {
             fs::create_directories(root + "Temps");
             // The chown is tried only when running as root; otherwise the lambda returns false
             // and the case is skipped.
             return ::geteuid() == 0 && ::chown((root + "Temps").c_str(), 65534, 65534) == 0;
         },
         "belongs to another user"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new folder for each case keeps one case's obstacle out of the next.
        TempDir dir;
        ScopedEnv cache("XDG_CACHE_HOME", dir.File("cache").c_str());
        const std::string photo = dir.Write("photos/mine.jpg", "the user's photo");
        ::chmod(dir.File("photos").c_str(), 0755);
        const std::string root = GetUserCacheFolder();
        // Must hold before planting: the cases create folders and change modes and owners below
        // this root, which has to lie inside the test folder.
        ASSERT_EQ(root, dir.File("cache/kestrova/"));
        if (!c.plant(dir, root)) {
            continue; // changing a folder's owner needs root
        }
        std::string problem;
        const bool ok = EnsureWorkFolder(GetTempsFolder(), &problem);
        if (*c.problem == 0) {
            ASSERT_TRUE(ok) << problem;
            EXPECT_EQ(ModeOf(NoSep(root)), 0700u);
            EXPECT_EQ(ModeOf(NoSep(GetTempsFolder())), 0700u);
        } else {
            EXPECT_FALSE(ok);
            EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
            // The cache root's path is also the start of the Temps path, so this matches whichever
            // of the two the message names.
            EXPECT_NE(problem.find(dir.File("cache/kestrova")), std::string::npos) << problem;
            // chmod follows links, so tightening the planted link would show here as 0700.
            EXPECT_EQ(ModeOf(dir.File("photos")), 0755u) << "the link's target is untouched";
            EXPECT_EQ(Contents(photo), "the user's photo");
            // Only mine.jpg may be there; a Temps folder made through the link would raise the
            // count to 2.
            EXPECT_EQ(
                std::distance(fs::directory_iterator(dir.File("photos")), fs::directory_iterator()),
                1);
        }
    }
}

TEST(WorkFolders, WithoutHomeThePasswordDatabaseNamesTheHome)
{
    const struct passwd* pw = ::getpwuid(::geteuid());
    ASSERT_NE(pw, nullptr);
    // Copied at once, because getpwuid returns static storage that a later call may overwrite.
    const std::string home = NoSep(pw->pw_dir);
    // With these overrides cleared, the paths below can only be built from the home folder.
    ScopedEnv config("XDG_CONFIG_HOME", nullptr);
    ScopedEnv cache("XDG_CACHE_HOME", nullptr);
    ScopedEnv data("XDG_DATA_HOME", nullptr);
    ScopedEnv registry("KESTROVA_REGISTRY_ROOT", nullptr);
    // Only names are asked for here: nothing is made in the real home.
    for (const char* value : {static_cast<const char*>(nullptr), "", "relative/home"}) {
        SCOPED_TRACE(value ? value : "(unset)");
        // Unset, empty and relative values must all be passed over in the same way.
        ScopedEnv unset("HOME", value);
        EXPECT_EQ(GetHomeFolder(), home);
        EXPECT_EQ(GetUserCacheFolder(), home + "/.cache/kestrova/");
        EXPECT_EQ(GetSharedLayoutFolder(), home + "/.local/share/VARNO/KVT/");
        EXPECT_EQ(GetRegistryRootFolder(RegRoot::CurrentUser), home + "/.config/VARNO/");
    }
    // The trailing slash must be dropped, or the joined path would hold "someone//.cache".
    ScopedEnv set("HOME", "/home/someone/");
    EXPECT_EQ(GetHomeFolder(), "/home/someone");
    EXPECT_EQ(GetTempsFolder(), "/home/someone/.cache/kestrova/Temps/");
}

TEST(SingleInstanceLock, ALockThatCannotBeMadeIsNoOtherCopy)
{
    TempDir dir;
    {
        ScopedEnv run("XDG_RUNTIME_DIR", dir.Path().c_str());
        SingleInstance first("VARNO Kestrova3.0");
        ASSERT_EQ(first.Lock(), SingleInstance::Outcome::Acquired);
        // The first lock is still in scope, so even a second object in the same process is turned
        // away. That is an ordinary answer, hence no problem text.
        SingleInstance second("VARNO Kestrova3.0");
        EXPECT_EQ(second.Lock(), SingleInstance::Outcome::HeldElsewhere);
        EXPECT_TRUE(second.Problem().empty());
    }
    struct Case {
        const char* what;
        const char* runtime; // below the test folder; null: no runtime folder
        const char* cache;
    } cases[] = {
        {"runtime folder missing", "gone", "cache"},
        {"runtime folder is a file", "file", "cache"},
        {"no runtime folder, cache path is a file", nullptr, "file"},
    };
    dir.Write("file", "x");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedEnv run("XDG_RUNTIME_DIR", c.runtime ? dir.File(c.runtime).c_str() : nullptr);
        ScopedEnv cache("XDG_CACHE_HOME", dir.File(c.cache).c_str());
        SingleInstance lock("VARNO Kestrova3.0");
        // In the first two cases the cache path is usable, yet the lock still fails: a runtime
        // folder that is set but unusable does not fall back to the cache.
        EXPECT_EQ(lock.Lock(), SingleInstance::Outcome::Failed);
        EXPECT_NE(lock.Problem().find(dir.File(c.runtime ? c.runtime : c.cache)), std::string::npos)
            << lock.Problem();
    }
}

// The lock file is never opened through a link planted at its name, so a link cannot make the
// program create a file anywhere; the lock lives in a private folder of its own.
TEST(SingleInstanceLock, APlantedLinkIsNotFollowedAndItsTargetNotMade)
{
    const std::string lock = "VARNO Kestrova3.0.lock";
    struct Case {
        const char* what;
        bool runtime;     // XDG_RUNTIME_DIR set (to the test folder), else the cache folder
        const char* link; // where the link is planted, below the test folder
        // Only the first case is false: its link sits directly in the runtime folder, while the
        // lock file goes into the kestrova folder below it.
        bool refused;     // the lock then cannot be had
    } cases[] = {
        {"link at the runtime folder's top", true, "run/VARNO Kestrova3.0.lock", false},
        {"link in the lock's folder", true, "run/kestrova/VARNO Kestrova3.0.lock", true},
        {"link in the cache folder", false, "cache/kestrova/VARNO Kestrova3.0.lock", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        fs::create_directories(dir.File("run"));
        fs::create_directories(dir.File("elsewhere"));
        fs::create_directories(fs::path(dir.File(c.link)).parent_path());
        const std::string target = dir.File("elsewhere/made-by-the-lock");
        // The link dangles on purpose. An open that creates files and follows links would make the
        // target, so its absence afterwards shows the link was not followed.
        fs::create_symlink(target, dir.File(c.link));
        ScopedEnv run("XDG_RUNTIME_DIR", c.runtime ? dir.File("run").c_str() : nullptr);
        ScopedEnv cache("XDG_CACHE_HOME", dir.File("cache").c_str());
        SingleInstance guard("VARNO Kestrova3.0");
        EXPECT_EQ(guard.Lock(),
                  c.refused ? SingleInstance::Outcome::Failed : SingleInstance::Outcome::Acquired);
        EXPECT_FALSE(fs::exists(fs::symlink_status(target))) << "the link's target was made";
        if (c.refused) {
            EXPECT_NE(guard.Problem().find("symbolic link"), std::string::npos) << guard.Problem();
        } else {
            const std::string folder = dir.File("run/kestrova");
            EXPECT_EQ(guard.LockPath(), folder + "/" + lock);
            EXPECT_EQ(ModeOf(folder), 0700u);
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(guard.LockPath())));
        }
    }
}

TEST(RegistrySave, APlantedLinkAtTheTemporaryNameIsNotFollowed)
{
    TempDir dir;
    ScopedEnv root("KESTROVA_REGISTRY_ROOT", dir.Path().c_str());
    const char* key = "Software\\VARNO\\VARNO Kestrova3.1\\UserConfigs";
    // The first save creates the user folder and the settings file, so the link below has a folder
    // to sit in and the second save has a value to keep.
    ASSERT_TRUE(RegWriteDword(RegRoot::CurrentUser, key, "A", 1));
    const std::string file = dir.File("user/registry.ini");
    const std::string victim = dir.Write("victim.txt", "not the settings");
    // Must match the temporary name the save uses, for example registry.ini.1234.new for process
    // 1234; with another name the link would never be met.
    const std::string temp = file + "." + std::to_string(::getpid()) + ".new";
    fs::create_symlink(victim, temp);
    ASSERT_TRUE(RegWriteDword(RegRoot::CurrentUser, key, "B", 2));
    EXPECT_EQ(Contents(victim), "not the settings");
    // Had the link itself been renamed into place, the settings file would now be a link to the
    // victim.
    EXPECT_FALSE(fs::is_symlink(file));
    EXPECT_FALSE(fs::exists(fs::symlink_status(temp)));
    uint32_t v = 0;
    // Key A must survive the second save. Its value is overwritten by the next read, so only B's
    // value is compared.
    EXPECT_TRUE(RegReadDword(RegRoot::CurrentUser, key, "A", &v));
    EXPECT_TRUE(RegReadDword(RegRoot::CurrentUser, key, "B", &v));
    EXPECT_EQ(v, 2u);
}

TEST(RegistrySave, AFailedSaveIsSaidAndLeavesNoTemporaryFile)
{
    TempDir dir;
    ScopedEnv root("KESTROVA_REGISTRY_ROOT", dir.Path().c_str());
    // A folder where the settings file belongs: the new file cannot replace it.
    fs::create_directories(dir.File("user/registry.ini"));
    ::testing::internal::CaptureStderr();
    // Renaming a file over a folder fails, and the caller must learn of it from the result as well
    // as from stderr.
    EXPECT_FALSE(RegWriteDword(RegRoot::CurrentUser, "Software\\VARNO", "A", 1));
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("settings cannot be saved"), std::string::npos) << said;
    EXPECT_NE(said.find(dir.File("user/registry.ini")), std::string::npos) << said;
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.File("user")), fs::directory_iterator()), 1)
        << "only the folder in the way is left";
}

} // namespace
