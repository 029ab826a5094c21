// The desktop's "open" of a local file (help pages), and the folder of the running program.
#pragma once

#include <functional>
#include <string>

constexpr int SHELL_OK = 0;
constexpr int SHELL_FILE_NOT_FOUND = 2;
constexpr int SHELL_PATH_NOT_FOUND = 3;
constexpr int SHELL_FAILED = 31;

// Opens an existing regular file with the desktop's viewer for it. SHELL_FILE_NOT_FOUND when the
// file is missing, SHELL_PATH_NOT_FOUND when its folder is, SHELL_FAILED when nothing opens it
// (no desktop launcher or viewer is found, or there is no display).
int ShellOpenFile(const char* path);

// True when no one can see what the program shows: the offscreen or minimal platform, or no
// window system at all. A page handed to the desktop then reaches nobody either.
bool ShellHasNoDisplay();

// While set, the hook is asked instead of the desktop (after the existence checks).
using ShellOpenHook = std::function<int(const std::string& path)>;
void SetShellOpenHook(ShellOpenHook hook);

// The folder holding the running executable, ending in '/'; empty when unknown.
std::string GetExecutableFolder();
