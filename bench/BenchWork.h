// The work folder of a whole-process benchmark and its photo folders: camera-like 12-megapixel
// photos of the shared generator, one set per kind (with or without the EXIF thumbnail), and
// folders of the first n photos of a set (hard links, so every folder holds distinct files).
//
// Arguments every such benchmark takes (the rest are its own):
//   --keep-photos=DIR  work in DIR and keep it: a later run reuses the photos a set's record
//                      says are the same (the default is a fresh folder, removed at the end)
//   --runs=N           timed runs per measurement after one untimed run (default 3)
#pragma once

#include "BenchProcess.h"
#include "CameraPhotos.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace benchsupport
{

class BenchWork
{
  public:
    // Takes the common arguments out of argv; `name` names the fresh folder.
    BenchWork(int* argc, char** argv, const char* name)
    {
        int kept = 1;
        for (int i = 1; i < *argc; ++i) {
            if (std::strncmp(argv[i], "--keep-photos=", 14) == 0)
                root_ = argv[i] + 14, keep_ = true;
            else if (std::strncmp(argv[i], "--runs=", 7) == 0)
                runs_ = std::max(1, std::atoi(argv[i] + 7));
            else
                argv[kept++] = argv[i];
        }
        *argc = kept;
        if (root_.empty()) {
            std::string templ =
                (std::filesystem::temp_directory_path() / (std::string(name) + "-XXXXXX")).string();
            if (mkdtemp(templ.data()) != nullptr)
                root_ = templ;
        }
        std::filesystem::create_directories(root_);
        root_ = std::filesystem::absolute(root_).string();
    }
    ~BenchWork()
    {
        std::error_code ec;
        if (!keep_)
            std::filesystem::remove_all(root_, ec);
    }
    const std::string& Root() const { return root_; }
    int Runs() const { return runs_; }

    // The folder of the first n photos of the kind's set (the set holding at least `setSize`)
    // of 12, 24 or 48 megapixels; empty, with the reason printed, when they cannot be made.
    std::string PhotoFolder(bool thumbnail, int n, int setSize, int megapixels = 12)
    {
        namespace fs = std::filesystem;
        const std::string kind = std::string(thumbnail ? "exif-thumbnail" : "no-thumbnail") +
                                 (megapixels == 12 ? "" : "-" + std::to_string(megapixels));
        const std::string set = root_ + "/set-" + kind;
        CameraPhotoOptions o;
        o.thumbnail = thumbnail;
        o.megapixels = megapixels;
        std::string error;
        const auto paths = MakeCameraPhotoSet(set, std::max(n, setSize), o, 6, true, &error);
        if (paths.empty()) {
            std::fprintf(stderr, "the photos could not be made: %s\n", error.c_str());
            return {};
        }
        const std::string dir = root_ + "/" + kind + "-" + std::to_string(n);
        std::error_code ec;
        fs::remove_all(dir, ec);
        fs::create_directories(dir);
        for (int i = 0; i < n; ++i) {
            const std::string to = dir + "/" + CameraPhotoName(i);
            fs::create_hard_link(paths[size_t(i)], to, ec);
            if (ec)
                fs::copy_file(paths[size_t(i)], to, ec);
            if (ec) {
                std::fprintf(stderr, "cannot make %s: %s\n", to.c_str(), ec.message().c_str());
                return {};
            }
        }
        // Photos just written are still being written back to the disk; timing beside that
        // writeback measures the disk, not the programs.
        ::sync();
        return dir;
    }

    // An empty folder of the work folder, made afresh.
    std::string Fresh(const std::string& name) const
    {
        const std::string dir = root_ + "/" + name;
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
        std::filesystem::create_directories(dir, ec);
        return dir;
    }

    // The variables of a user who never ran the program, all below `dir`, and no display, so
    // the program takes its headless road.
    static std::vector<std::string> FreshUser(const std::string& dir)
    {
        return {"HOME=" + dir + "/home",
                "XDG_CONFIG_HOME=" + dir + "/config",
                "XDG_CACHE_HOME=" + dir + "/cache",
                "XDG_DATA_HOME=" + dir + "/data",
                "XDG_RUNTIME_DIR=",
                "DISPLAY=",
                "WAYLAND_DISPLAY=",
                "QT_QPA_PLATFORM=",
                "KESTROVA_PRINTER_SOURCES=file",
                "KESTROVA_PRINT_FOLDER=" + dir + "/printed"};
    }

  private:
    std::string root_;
    bool keep_ = false;
    int runs_ = 3;
};

// Our side on the first n photos for the smallest and the largest count of `sizes` (the largest
// timed once: it is long), each with its time per photo; false when a folder cannot be made.
template <typename Run>
bool TimeSmallAndLarge(BenchWork& work, const std::vector<int>& sizes, int setSize, int width,
                       Run run, ProcessRun out[2])
{
    for (int i = 0; i < 2; ++i) {
        const int count = i == 0 ? sizes.front() : sizes.back();
        const std::string folder = work.PhotoFolder(false, count, setSize);
        if (folder.empty())
            return false;
        out[i] = MedianRun(i == 0 ? work.Runs() : 1, [&] { return run(folder); });
        if (ReportRun(std::to_string(count) + " photos", out[i], width))
            std::printf("  %-*s %7.4f s per photo\n", width, "", out[i].seconds / count);
    }
    return true;
}

// Takes --NAME=N1,N2,... out of the arguments; the defaults when it is not given.
inline std::vector<int> TakeCounts(int* argc, char** argv, const char* name,
                                   std::vector<int> defaults)
{
    const std::string prefix = std::string("--") + name + "=";
    int kept = 1;
    for (int i = 1; i < *argc; ++i) {
        if (std::strncmp(argv[i], prefix.c_str(), prefix.size()) == 0) {
            defaults.clear();
            for (const char* p = argv[i] + prefix.size(); *p;) {
                if (const int v = std::atoi(p); v > 0)
                    defaults.push_back(v);
                const char* comma = std::strchr(p, ',');
                p = comma ? comma + 1 : p + std::strlen(p);
            }
        } else {
            argv[kept++] = argv[i];
        }
    }
    *argc = kept;
    return defaults;
}

} // namespace benchsupport
