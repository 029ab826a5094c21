// Registry keys as files: "<root>/<key path, lower case, '\' as '/'>.reg", each line
// "NAME=dword:<number>" or "NAME=sz:<text>"; written through a temporary file and a rename.
#include "app/AppRegistry.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <system_error>

#include "platform/UserFolders.h"

namespace
{

namespace fs = std::filesystem;

std::string Lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

fs::path KeyFile(RegistryRoot root, const char* keyPath)
{
    std::string rel = Lower(keyPath ? keyPath : "");
    std::string clean;
    // Each part of the key path is one folder; empty parts, "." and ".." are dropped so a key
    // name can never leave its root.
    std::stringstream parts(rel);
    std::string part;
    std::string joined;
    while (std::getline(parts, part, '\\')) {
        std::string sub;
        std::stringstream inner(part);
        while (std::getline(inner, sub, '/')) {
            if (sub.empty() || sub == "." || sub == "..")
                continue;
            if (!joined.empty())
                joined += '/';
            joined += sub;
        }
    }
    return fs::path(GetRegistryRootFolder(root)) / (joined + ".reg");
}

using Values = std::map<std::string, std::string>; // upper-case name -> "type:value"

std::string Upper(std::string s)
{
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return s;
}

bool Load(const fs::path& file, Values* values)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return false;
    std::string line;
    while (std::getline(in, line)) {
        const size_t eq = line.find('=');
        if (eq == std::string::npos || eq == 0)
            continue;
        (*values)[Upper(line.substr(0, eq))] = line.substr(eq + 1);
    }
    return true;
}

bool Store(const fs::path& file, const Values& values)
{
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    const fs::path temp = file.string() + ".new";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out)
            return false;
        for (const auto& [name, value] : values)
            out << name << '=' << value << '\n';
        if (!out.flush())
            return false;
    }
    fs::rename(temp, file, ec);
    return !ec;
}

bool Read(RegistryRoot root, const char* keyPath, const char* name, std::string* typed)
{
    Values values;
    if (name == nullptr || !Load(KeyFile(root, keyPath), &values))
        return false;
    auto it = values.find(Upper(name));
    if (it == values.end())
        return false;
    *typed = it->second;
    return true;
}

int Write(RegistryRoot root, const char* keyPath, const char* name, const std::string& typed)
{
    if (name == nullptr || *name == 0 || std::strchr(name, '=') || std::strchr(name, '\n'))
        return 0;
    const fs::path file = KeyFile(root, keyPath);
    Values values;
    Load(file, &values);
    values[Upper(name)] = typed;
    return Store(file, values) ? 1 : 0;
}

} // namespace

std::string GetRegistryRootFolder(RegistryRoot root)
{
    const char* moved = std::getenv("KESTROVA_REGISTRY_ROOT");
    if (moved && *moved) {
        std::string base(moved);
        if (base.back() != '/')
            base += '/';
        return base + (root == RegistryRoot::CurrentUser ? "user/" : "machine/");
    }
    if (root == RegistryRoot::LocalMachine)
        return GetInstallFolder() + "registry/";
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    std::string base;
    if (xdg && *xdg == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        base = std::string(home ? home : "") + "/.config";
    }
    return base + "/VARNO/";
}

int RegistryKeyExists(RegistryRoot root, const char* keyPath)
{
    std::error_code ec;
    return fs::is_regular_file(KeyFile(root, keyPath), ec) ? 1 : 0;
}

int RegistryReadDword(RegistryRoot root, const char* keyPath, const char* name, uint32_t* value)
{
    std::string typed;
    if (!Read(root, keyPath, name, &typed) || typed.rfind("dword:", 0) != 0)
        return 0;
    char* end = nullptr;
    const unsigned long long v = std::strtoull(typed.c_str() + 6, &end, 10);
    if (end == typed.c_str() + 6 || v > 0xFFFFFFFFull)
        return 0;
    *value = static_cast<uint32_t>(v);
    return 1;
}

int RegistryReadString(RegistryRoot root, const char* keyPath, const char* name, char* out,
                       size_t outSize)
{
    std::string typed;
    if (out == nullptr || outSize == 0 || !Read(root, keyPath, name, &typed) ||
        typed.rfind("sz:", 0) != 0)
        return 0;
    const std::string text = typed.substr(3);
    const size_t n = std::min(text.size(), outSize - 1);
    std::memcpy(out, text.data(), n);
    out[n] = 0;
    return 1;
}

int RegistryWriteDword(RegistryRoot root, const char* keyPath, const char* name, uint32_t value)
{
    return Write(root, keyPath, name, "dword:" + std::to_string(value));
}

int RegistryWriteString(RegistryRoot root, const char* keyPath, const char* name, const char* value)
{
    std::string text(value ? value : "");
    if (text.find('\n') != std::string::npos || text.find('\r') != std::string::npos)
        return 0;
    return Write(root, keyPath, name, "sz:" + text);
}
