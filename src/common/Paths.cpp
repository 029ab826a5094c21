// Path helpers.
#include "common/Paths.h"

#include "common/Result.h"
#include "common/Strings.h"
#include "platform/CodePage.h"

#include <cstring>
#include <string>
#include <vector>

namespace
{
// Stores all of s or none of it, so a caller never sees a cut path. The terminator needs a byte
// too: a buffer of 4 takes at most 3 bytes of text.
int Store(char* out, size_t outSize, const std::string& s)
{
    if (!out || outSize == 0)
        return ERR_CREATE;
    if (s.size() >= outSize) {
        out[0] = 0;
        return ERR_CREATE;
    }
    std::memcpy(out, s.c_str(), s.size() + 1);
    return 0;
}

// Position of the last single-byte sep in s (whole characters), or npos.
size_t LastSep(const std::string& s, char sep)
{
    const char* p = FindLastChar(s.c_str(), sep);
    return p ? static_cast<size_t>(p - s.c_str()) : std::string::npos;
}

// Drops at most one trailing separator, then keeps everything up to and including the last one
// left: "/a/b/" and "/a/b" both give "/a/". "/" gives an empty string, and "a/" gives "a" with no
// separator.
std::string Parent(std::string s, char sep)
{
    size_t last = LastSep(s, sep);
    if (last == std::string::npos)
        return s;
    if (last + 1 == s.size()) {
        s.erase(last);
        last = LastSep(s, sep);
        if (last == std::string::npos)
            return s;
    }
    return s.substr(0, last + 1);
}

std::string Exchange(const char* path, char fileSep, char sep)
{
    std::string r;
    for (const char* p = path; *p;) {
        int len = CharLength(p);
        // The length test keeps a trail byte of a double-byte character that happens to equal
        // fileSep from being exchanged.
        if (len == 1 && *p == fileSep)
            r.push_back(sep);
        else
            r.append(p, static_cast<size_t>(len));
        p += len;
    }
    return r;
}
} // namespace

// A null or empty folder still gets the separator, so name "x" becomes "/x". The name must not be
// null.
int JoinPath(char* out, size_t outSize, const char* folder, const char* name, char sep)
{
    std::string f = folder ? folder : "";
    size_t last = LastSep(f, sep);
    std::string r = (last != std::string::npos && last + 1 == f.size()) ? f + name : f + sep + name;
    return Store(out, outSize, r);
}

int GetParentFolder(char* out, size_t outSize, const char* path, char sep)
{
    return Store(out, outSize, Parent(path ? path : "", sep));
}

int CopyPathString(char* out, size_t outSize, const char* path)
{
    return Store(out, outSize, path ? path : "");
}

int ResolveRelativePathSep(char* out, size_t outSize, const char* base, const char* rel,
                           char fileSep, char sep)
{
    std::string b = base ? base : "";
    const char* r = rel ? rel : "";
    // Only leading climbs are taken: with '\\' as fileSep, base "/x/y/z" and rel "..\..\a.jpg"
    // give "/x/a.jpg". A ".." further on, or a last one with no separator after it, stays in the
    // text.
    while (r[0] == '.' && r[1] == '.' && r[2] == fileSep) {
        b = Parent(b, sep);
        r += 3;
    }
    // Parent may return text without a final separator. An empty base gets none, so the result
    // stays relative.
    if (!b.empty() && b.back() != sep)
        b.push_back(sep);
    return Store(out, outSize, b + Exchange(r, fileSep, sep));
}

int ResolveRelativePath(char* out, size_t outSize, const char* base, const char* rel)
{
    return ResolveRelativePathSep(out, outSize, base, rel, '\\');
}

int ResolveConfinedPath(char* out, size_t outSize, const char* root, const char* base,
                        const char* rel, char fileSep)
{
    if (!rel || !*rel)
        return ERR_OPEN;
    // Exchanged before the tests below, so that a leading fileSep also counts as an absolute path.
    std::string relN = Exchange(rel, fileSep, kPathSep);
    // Absolute paths and drive names ("C:") never come from a file we may follow.
    if (relN[0] == kPathSep || (relN.size() >= 2 && relN[1] == ':'))
        return ERR_OPEN;
    std::string rootS = root ? root : "";
    // The closing separator makes the prefix test stop at a folder boundary: root "/lib" must not
    // accept base "/library".
    if (rootS.empty() || rootS.back() != kPathSep)
        rootS.push_back(kPathSep);
    std::string baseS = base ? base : rootS;
    if (baseS.back() != kPathSep)
        baseS.push_back(kPathSep);
    if (baseS.compare(0, rootS.size(), rootS) != 0)
        return ERR_OPEN;
    // Normalise below the root: components of base past the root, then of rel.
    std::vector<std::string> parts;
    // Adds the components of s to parts, dropping empty ones and "."; each ".." takes back the
    // last one, and fails when none is left. Both calls share parts, so rel may climb out of base
    // but not out of root: root "/lib", base "/lib/a" and rel "../b.jpg" leave just "b.jpg".
    auto push = [&](const std::string& s) {
        size_t start = 0;
        while (start <= s.size()) {
            size_t end = s.find(kPathSep, start);
            if (end == std::string::npos)
                end = s.size();
            std::string c = s.substr(start, end - start);
            if (c == "..") {
                if (parts.empty())
                    return false;
                parts.pop_back();
            } else if (!c.empty() && c != ".") {
                parts.push_back(c);
            }
            start = end + 1;
        }
        return true;
    };
    if (!push(baseS.substr(rootS.size())) || !push(relN))
        return ERR_OPEN;
    // A path that comes back to root itself names nothing inside it and is refused.
    if (parts.empty())
        return ERR_OPEN;
    std::string r = rootS;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i)
            r.push_back(kPathSep);
        r += parts[i];
    }
    return Store(out, outSize, r);
}

void ConvertSeparatorsInPlace(char* path, char fileSep, char sep)
{
    // One byte replaces one byte, so the length never changes and no buffer size is needed.
    for (char* p = path; *p;) {
        int len = CharLength(p);
        if (len == 1 && *p == fileSep)
            *p = sep;
        p += len;
    }
}

int ConvertSeparators(char* out, size_t outSize, const char* path, char fileSep, char sep)
{
    return Store(out, outSize, Exchange(path ? path : "", fileSep, sep));
}
