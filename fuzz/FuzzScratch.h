// The scratch folder of one fuzz run: "kestrova-fuzz-TAG-XXXXXX" in the temporary folder,
// made on first use and removed with what it holds when the run ends.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

namespace fuzz_scratch
{
struct Folder {
    std::string path; // with a trailing separator
    pid_t owner = 0;
    ~Folder()
    {
        // A child of the run that ends normally leaves its parent's folder alone.
        if (!path.empty() && ::getpid() == owner) {
            std::error_code ec;
            std::filesystem::remove_all(path, ec);
        }
    }
};
} // namespace fuzz_scratch

// The folder, with a trailing separator; every call of one program gets the same folder.
inline const std::string& FuzzScratchFolder(const char* tag)
{
    static fuzz_scratch::Folder folder = [tag] {
        std::error_code ec;
        std::filesystem::path base = std::filesystem::temp_directory_path(ec);
        if (ec)
            base = "/tmp";
        std::string pattern = (base / ("kestrova-fuzz-" + std::string(tag) + "-XXXXXX")).string();
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort(); // no scratch folder: nothing could be fuzzed
        return fuzz_scratch::Folder{pattern + "/", ::getpid()};
    }();
    return folder.path;
}
