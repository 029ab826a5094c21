// Hostile stand-ins for outside files and a digest of a folder tree.
#include "support/HostileFiles.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

// Plants filesystem entries that a reader must not take for ordinary files, and sums up a folder
// tree as text so that two states of it can be compared. Planting swaps whatever stands at the
// path for a symlink or a FIFO. The digest looks at entries with lstat, so a planted link is
// recorded by its target and a FIFO as "other", and neither is opened.
std::vector<HostileFile> AllHostileFiles()
{
    return {HostileFile::DevZero, HostileFile::DevUrandom, HostileFile::Fifo};
}

const char* HostileFileName(HostileFile kind)
{
    switch (kind) {
    case HostileFile::DevZero:
        return "a link to /dev/zero";
    case HostileFile::DevUrandom:
        return "a link to /dev/urandom";
    case HostileFile::Fifo:
        return "a FIFO";
    }
    return "?";
}

bool PlantHostileFile(const std::string& path, HostileFile kind)
{
    std::error_code ec;
    // symlink and mkfifo fail on a path that exists, so the old entry goes first. A failed removal
    // shows in the result of the call below.
    fs::remove(path, ec);
    switch (kind) {
    case HostileFile::DevZero:
        return ::symlink("/dev/zero", path.c_str()) == 0;
    case HostileFile::DevUrandom:
        return ::symlink("/dev/urandom", path.c_str()) == 0;
    case HostileFile::Fifo:
        return ::mkfifo(path.c_str(), 0600) == 0;
    }
    return false;
}

namespace
{
// Folds each byte in by xor and a multiply that wraps modulo 2^64, so the order of the bytes
// matters.
uint64_t Fnv(const std::string& bytes)
{
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : bytes)
        h = (h ^ c) * 1099511628211ull;
    return h;
}
} // namespace

std::string FolderDigest(const std::string& folder)
{
    std::vector<std::string> lines;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path p = it->path();
        const std::string rel = fs::relative(p, folder, ec).string();
        struct stat st {
        };
        if (::lstat(p.c_str(), &st) != 0)
            continue;
        std::string line = rel;
        if (S_ISLNK(st.st_mode)) {
            line += "\tlink\t" + fs::read_symlink(p, ec).string();
        } else if (S_ISREG(st.st_mode)) {
            std::ifstream in(p, std::ios::binary);
            const std::string bytes((std::istreambuf_iterator<char>(in)), {});
            line += "\tfile\t" + std::to_string(bytes.size()) + "\t" + std::to_string(Fnv(bytes));
        } else if (S_ISDIR(st.st_mode)) {
            line += "\tfolder";
        } else {
            line += "\tother";
        }
        lines.push_back(line);
    }
    // Directory iteration has no fixed order; sorting makes equal trees give equal text.
    std::sort(lines.begin(), lines.end());
    std::string digest;
    for (const std::string& l : lines)
        digest += l + "\n";
    return digest;
}
