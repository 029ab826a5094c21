// Linked into every test program and fuzz target. Tests draw and open windows headless
// unless the caller asked for a platform, also while CTest lists the tests of a program.
// Each process gets a home of its own, new and empty, below the build folder: HOME, the
// XDG config, cache and data folders and the runtime folder point into it before any other
// code of the program runs, so no test reads or writes the real user's folders or depends
// on what an earlier run left there. The home goes when the process ends.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#ifndef KESTROVA_BINARY_DIR
#error "KESTROVA_BINARY_DIR names the build folder that holds the test homes"
#endif

namespace
{
// Plain storage: an object with a destructor would be gone before the clean-up at exit runs.
char g_home[4096];
pid_t g_owner = 0;

void RemoveHome()
{
    // A forked child that ends with exit() must not take its parent's home away.
    if (g_home[0] == 0 || ::getpid() != g_owner)
        return;
    std::error_code ec;
    std::filesystem::remove_all(g_home, ec);
}

[[noreturn]] void Refuse(const std::string& what)
{
    std::fprintf(stderr, "test environment: %s: %s\n", what.c_str(), std::strerror(errno));
    std::_Exit(2);
}

// Runs before the constructors of ordinary static objects, which may already ask for folders.
__attribute__((constructor(101))) void PrepareTestEnvironment()
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const std::string base = KESTROVA_BINARY_DIR "/test-homes";
    if (::mkdir(base.c_str(), 0700) != 0 && errno != EEXIST)
        Refuse("cannot make " + base);
    std::string pattern = base + "/" + program_invocation_short_name + "-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr)
        Refuse("cannot make a home in " + base);
    if (pattern.size() >= sizeof g_home)
        Refuse("the build folder's path is too long for a home");
    std::memcpy(g_home, pattern.c_str(), pattern.size() + 1);
    g_owner = ::getpid();
    const std::string home = pattern;
    const std::string runtime = home + "/.run";
    if (::mkdir(runtime.c_str(), 0700) != 0)
        Refuse("cannot make " + runtime);
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (home + "/.cache").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    std::atexit(RemoveHome);
}
} // namespace
