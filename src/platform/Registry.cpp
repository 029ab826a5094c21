// Registry store over one text file per root.
#include "platform/Registry.h"

#include "platform/FileSystem.h"
#include "platform/UserFolders.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
std::mutex g_regMutex;

struct Value {
    std::string name;
    std::string data; // "dword:..." or "sz:..."
};
struct Key {
    std::string path;
    std::vector<Value> values;
};

std::string Fold(const std::string& s)
{
    std::string r = s;
    for (char& c : r)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 32);
    return r;
}

bool SameNoCase(const std::string& a, const std::string& b)
{
    return Fold(a) == Fold(b);
}

std::string FilePath(RegRoot root)
{
    const std::string folder = GetRegistryRootFolder(root);
    return folder.empty() ? folder : folder + "registry.ini";
}

// A settings file that is refused is said once per file and reason on stderr: the program
// goes on with its defaults, and the user would not know why otherwise.
void SayRefused(const std::string& file, const std::string& why)
{
    static std::mutex mutex;
    static std::set<std::string> said;
    const std::string text = FsInputRefusal(file.c_str(), FsInputKind::Settings, why);
    std::lock_guard<std::mutex> lock(mutex);
    if (said.insert(text).second)
        std::fprintf(stderr, "VARNO Kestrova: %s; the defaults are used.\n", text.c_str());
}

// ok is false when the file exists but cannot be read (or is refused: not a regular file,
// too large), so that a write never replaces settings it could not see.
std::vector<Key> Load(RegRoot root, bool* ok = nullptr, std::string* whyOut = nullptr)
{
    std::vector<Key> keys;
    std::string file = FilePath(root);
    std::string text;
    std::string dummy;
    std::string& why = whyOut ? *whyOut : dummy;
    const FsInputResult read =
        file.empty() ? FsInputResult::Missing
                     : FsReadInputFile(file.c_str(), FsInputKind::Settings, &text, &why);
    if (ok)
        *ok = read == FsInputResult::Read || read == FsInputResult::Missing;
    if (read != FsInputResult::Read && read != FsInputResult::Missing)
        SayRefused(file, why);
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == ';')
            continue;
        if (line[0] == '[') {
            size_t close = line.rfind(']');
            if (close == std::string::npos || close < 1)
                continue;
            keys.push_back(Key{line.substr(1, close - 1), {}});
            continue;
        }
        size_t eq = line.find('=');
        if (eq == std::string::npos || keys.empty())
            continue;
        keys.back().values.push_back(Value{line.substr(0, eq), line.substr(eq + 1)});
    }
    return keys;
}

bool MakeDirs(const std::string& path)
{
    std::string cur;
    for (size_t i = 0; i < path.size(); ++i) {
        cur.push_back(path[i]);
        if ((path[i] == '/' || i + 1 == path.size()) && cur.size() > 1) {
            if (::mkdir(cur.c_str(), 0700) != 0 && errno != EEXIST)
                return false;
        }
    }
    return true;
}

bool WriteWhole(int fd, const std::string& text)
{
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// A settings file that cannot be saved is said on stderr: the user's choices would be lost
// without a word otherwise.
bool SaveFailed(const std::string& path, const char* what, int err)
{
    std::fprintf(stderr, "VARNO Kestrova: the settings cannot be saved to %s: %s: %s\n",
                 path.c_str(), what, std::strerror(err));
    return false;
}

bool Save(RegRoot root, const std::vector<Key>& keys)
{
    std::string folder = GetRegistryRootFolder(root);
    if (folder.empty())
        return SaveFailed("the user's settings folder", "no home folder is known", ENOENT);
    if (!MakeDirs(folder))
        return SaveFailed(folder, "the folder cannot be made", errno);
    std::ostringstream out;
    for (const Key& k : keys) {
        out << '[' << k.path << "]\n";
        for (const Value& v : k.values)
            out << v.name << '=' << v.data << '\n';
    }
    std::string path = FilePath(root);
    // Everything happens in the folder as opened once, so the temporary file, its removal and
    // the rename stay in one folder even if its path is changed while the settings are saved.
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return SaveFailed(folder, "the folder cannot be opened", errno);
    // A name of this process's own, so two programs saving at once never share a file. It is
    // made new, never opened through a link or over a file someone else put there; a leftover
    // of a process with the same number is removed first.
    const std::string leaf = "registry.ini";
    const std::string tmpLeaf = leaf + "." + std::to_string(::getpid()) + ".new";
    const std::string tmp = folder + tmpLeaf;
    const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    int fd = ::openat(dir, tmpLeaf.c_str(), flags, 0600);
    if (fd < 0 && errno == EEXIST && ::unlinkat(dir, tmpLeaf.c_str(), 0) == 0)
        fd = ::openat(dir, tmpLeaf.c_str(), flags, 0600);
    if (fd < 0) {
        const int err = errno;
        ::close(dir);
        return SaveFailed(tmp, "the temporary file cannot be made", err);
    }
    const bool written = WriteWhole(fd, out.str());
    const int writeErr = errno;
    if (::close(fd) != 0 || !written) {
        const int err = written ? errno : writeErr;
        ::unlinkat(dir, tmpLeaf.c_str(), 0);
        ::close(dir);
        return SaveFailed(tmp, "the file cannot be written", err);
    }
    if (::renameat(dir, tmpLeaf.c_str(), dir, leaf.c_str()) != 0) {
        const int err = errno;
        ::unlinkat(dir, tmpLeaf.c_str(), 0);
        ::close(dir);
        return SaveFailed(path, "the file cannot be replaced", err);
    }
    ::close(dir);
    return true;
}

Key* FindKey(std::vector<Key>& keys, const char* path)
{
    for (Key& k : keys)
        if (SameNoCase(k.path, path ? path : ""))
            return &k;
    return nullptr;
}

const Value* FindValue(const Key& k, const char* name)
{
    for (const Value& v : k.values)
        if (SameNoCase(v.name, name ? name : ""))
            return &v;
    return nullptr;
}

bool HasLineEnd(const char* s)
{
    return s && std::strpbrk(s, "\r\n") != nullptr;
}

bool Write(RegRoot root, const char* keyPath, const char* name, const std::string& data)
{
    // The local-machine root is the install's, read-only at run time. A name with '=' or a
    // line end, or a key path with a line end, cannot be stored in the format.
    if (root == RegRoot::LocalMachine || !keyPath || !*keyPath || HasLineEnd(keyPath) ||
        HasLineEnd(name) || (name && std::strchr(name, '=')))
        return false;
    std::lock_guard<std::mutex> lock(g_regMutex);
    bool readable = true;
    std::string why;
    std::vector<Key> keys = Load(root, &readable, &why);
    if (!readable) {
        std::fprintf(stderr,
                     "VARNO Kestrova: the settings cannot be saved to %s: the file cannot be "
                     "read (%s), so it is left as it is\n",
                     FilePath(root).c_str(), why.c_str());
        return false;
    }
    Key* k = FindKey(keys, keyPath);
    if (!k) {
        keys.push_back(Key{keyPath ? keyPath : "", {}});
        k = &keys.back();
    }
    if (name) {
        bool done = false;
        for (Value& v : k->values) {
            if (SameNoCase(v.name, name)) {
                v.data = data;
                done = true;
                break;
            }
        }
        if (!done)
            k->values.push_back(Value{name, data});
    }
    return Save(root, keys);
}
} // namespace

std::string GetRegistryRootFolder(RegRoot root)
{
    const char* env = std::getenv("KESTROVA_REGISTRY_ROOT");
    if (env && *env) {
        std::string base = env;
        if (base.back() != '/')
            base.push_back('/');
        return base + (root == RegRoot::CurrentUser ? "user/" : "machine/");
    }
    if (root == RegRoot::LocalMachine)
        return GetInstallFolder() + "registry/";
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    std::string base;
    if (xdg && *xdg == '/') {
        base = xdg;
    } else {
        // Without a home folder there is no place for the user's settings.
        const std::string home = GetHomeFolder();
        if (home.empty())
            return std::string();
        base = home + "/.config";
    }
    if (base.back() != '/')
        base.push_back('/');
    return base + "VARNO/";
}

bool RegKeyExists(RegRoot root, const char* keyPath)
{
    std::lock_guard<std::mutex> lock(g_regMutex);
    std::vector<Key> keys = Load(root);
    return FindKey(keys, keyPath) != nullptr;
}

bool RegReadDword(RegRoot root, const char* keyPath, const char* name, uint32_t* value)
{
    std::lock_guard<std::mutex> lock(g_regMutex);
    std::vector<Key> keys = Load(root);
    Key* k = FindKey(keys, keyPath);
    const Value* v = k ? FindValue(*k, name) : nullptr;
    if (!v || v->data.rfind("dword:", 0) != 0)
        return false;
    const char* text = v->data.c_str() + 6;
    char* end = nullptr;
    errno = 0;
    long long n = std::strtoll(text, &end, 0);
    if (end == text || errno != 0)
        return false;
    *value = static_cast<uint32_t>(n);
    return true;
}

bool RegReadString(RegRoot root, const char* keyPath, const char* name, std::string* value)
{
    std::lock_guard<std::mutex> lock(g_regMutex);
    std::vector<Key> keys = Load(root);
    Key* k = FindKey(keys, keyPath);
    const Value* v = k ? FindValue(*k, name) : nullptr;
    if (!v || v->data.rfind("sz:", 0) != 0)
        return false;
    *value = v->data.substr(3);
    return true;
}

bool RegWriteDword(RegRoot root, const char* keyPath, const char* name, uint32_t value)
{
    return Write(root, keyPath, name, "dword:" + std::to_string(value));
}

bool RegWriteString(RegRoot root, const char* keyPath, const char* name, const char* value)
{
    std::string v = value ? value : "";
    // A line end would cut the value; values are single-line texts.
    for (char& c : v)
        if (c == '\n' || c == '\r')
            c = ' ';
    return Write(root, keyPath, name, "sz:" + v);
}

bool RegCreateKey(RegRoot root, const char* keyPath)
{
    return Write(root, keyPath, nullptr, "");
}
