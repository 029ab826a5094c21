// Opening help pages through QDesktopServices; only existing local files are handed on.
#include "platform/Shell.h"

#include <QDesktopServices>
#include <QUrl>

#include <filesystem>
#include <mutex>
#include <system_error>
#include <unistd.h>

namespace
{
std::mutex hookMutex;
ShellOpenHook hook;
} // namespace

void SetShellOpenHook(ShellOpenHook h)
{
    std::lock_guard<std::mutex> lock(hookMutex);
    hook = std::move(h);
}

int ShellOpenFile(const char* path)
{
    namespace fs = std::filesystem;
    if (path == nullptr || *path == 0)
        return SHELL_FILE_NOT_FOUND;
    std::error_code ec;
    const fs::path p(path);
    if (!fs::is_directory(p.parent_path(), ec))
        return SHELL_PATH_NOT_FOUND;
    if (!fs::is_regular_file(p, ec))
        return SHELL_FILE_NOT_FOUND;
    ShellOpenHook current;
    {
        std::lock_guard<std::mutex> lock(hookMutex);
        current = hook;
    }
    if (current)
        return current(p.string());
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(p.string())))
               ? SHELL_OK
               : SHELL_FAILED;
}

std::string GetExecutableFolder()
{
    char buffer[4096];
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    if (n <= 0)
        return {};
    buffer[n] = 0;
    std::string path(buffer);
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}
