// Opening help pages through QDesktopServices; only existing local files are handed on, and only
// when there is a display to show them on.
#include "platform/Shell.h"

#include <QDesktopServices>
#include <QGuiApplication>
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

bool ShellHasNoDisplay()
{
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr)
        return true;
    const QString platform = QGuiApplication::platformName();
    return platform.compare(QStringLiteral("offscreen"), Qt::CaseInsensitive) == 0 ||
           platform.compare(QStringLiteral("minimal"), Qt::CaseInsensitive) == 0;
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
    // Without a display no viewer could show the page, whatever the desktop offers.
    if (ShellHasNoDisplay())
        return SHELL_FAILED;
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
