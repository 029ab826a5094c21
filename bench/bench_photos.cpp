// Loading a folder of distinct 12-megapixel camera-like photos, every side a whole process
// started cold: our loader (kestrova-bench-load: the real folder scan and the real loader into
// a photo list with its thumbnail cache) against 160-pixel thumbnails of the same files by
// vipsthumbnail, one process per core, and against libjpeg's own 1/8 decode (djpeg -scale 1/8,
// one process per file, as many at once as there are cores) by CPU time. Two folder kinds:
// photos whose EXIF block has no thumbnail, and photos with the 160-pixel EXIF thumbnail that
// the loader takes instead of decoding the picture. Then the time per photo of our loader from
// a small folder to a large one.
//
// Arguments: --photos=N (default 40), --linearity=A,B (default 10,500), and those of
// BenchWork.h (--keep-photos=DIR, --runs=N).
#include "BenchWork.h"

#include <cstdio>
#include <string>
#include <vector>

using namespace benchsupport;

namespace
{

std::string g_driver;

// Our loader over the folder, its thumbnail cache made afresh before each run.
ProcessRun LoadRun(BenchWork& work, const std::string& folder)
{
    const std::string user = work.Fresh("user");
    return RunProcess({g_driver, folder}, BenchWork::FreshUser(user), work.Root() + "/load.log");
}

// vipsthumbnail making the 160-pixel thumbnails, the files shared out over one process a core.
ProcessRun VipsRun(BenchWork& work, const std::string& folder, int n)
{
    const std::string out = work.Fresh("vips");
    const int share = (n + Cores() - 1) / Cores();
    return RunShell("ls " + Quoted(folder) + "/*.jpg | xargs -d '\\n' -P " +
                    std::to_string(Cores()) + " -n " + std::to_string(share) +
                    " vipsthumbnail -s 160 -o " + Quoted(out + "/%s.jpg"));
}

// libjpeg's 1/8 decode of each file, as many processes at once as there are cores.
ProcessRun DjpegRun(const std::string& folder)
{
    return RunShell("ls " + Quoted(folder) + "/*.jpg | xargs -d '\\n' -P " +
                    std::to_string(Cores()) + " -n 1 djpeg -scale 1/8 -outfile /dev/null");
}

bool Report(const std::string& what, const ProcessRun& run)
{
    return ReportRun(what, run, 46);
}

} // namespace

int main(int argc, char** argv)
{
    BenchWork work(&argc, argv, "kestrova-bench-photos");
    const int n = TakeCounts(&argc, argv, "photos", {40}).front();
    std::vector<int> sizes = TakeCounts(&argc, argv, "linearity", {10, 500});
    g_driver = std::string(KESTROVA_BENCH_DIR) + "/kestrova-bench-load";
    const int setSize =
        std::max(n, sizes.empty() ? 0 : *std::max_element(sizes.begin(), sizes.end()));
    std::printf("loading %d photos, 12 MP; every side a whole process; %d timed runs after one "
                "untimed, the middle one shown; %d cores\n",
                n, work.Runs(), Cores());
    for (bool thumbnail : {false, true}) {
        const std::string folder = work.PhotoFolder(thumbnail, n, thumbnail ? n : setSize);
        if (folder.empty())
            return 1;
        std::printf("\n%s:\n", thumbnail ? "camera photos with EXIF thumbnails"
                                         : "camera photos without EXIF thumbnails");
        const ProcessRun ours = MedianRun(work.Runs(), [&] { return LoadRun(work, folder); });
        const ProcessRun vips = MedianRun(work.Runs(), [&] { return VipsRun(work, folder, n); });
        const bool oursOk = Report("our loader (its own threads)", ours);
        const std::string vipsTitle =
            "vipsthumbnail, " + std::to_string(Cores()) + " processes at once";
        if (Report(vipsTitle, vips) && oursOk)
            std::printf("  => vipsthumbnail per core takes %.2fx our loader's time (goal: at "
                        "least %s)\n",
                        vips.seconds / ours.seconds, thumbnail ? "3x" : "1.5x");
        if (thumbnail)
            continue;
        const ProcessRun djpeg = MedianRun(work.Runs(), [&] { return DjpegRun(folder); });
        const std::string djpegTitle =
            "djpeg -scale 1/8, " + std::to_string(Cores()) + " processes at once";
        if (Report(djpegTitle, djpeg) && oursOk)
            std::printf("  => our loader takes %.2fx the CPU time of djpeg -scale 1/8 (goal: at "
                        "most 1.3x)\n",
                        ours.cpuSeconds / djpeg.cpuSeconds);
    }
    if (sizes.size() >= 2) {
        const int a = sizes.front(), b = sizes.back();
        std::printf("\nlinearity of our loader, photos without EXIF thumbnails:\n");
        ProcessRun runs[2];
        if (!TimeSmallAndLarge(
                work, sizes, setSize, 46, [&](const std::string& f) { return LoadRun(work, f); },
                runs))
            return 1;
        if (runs[0].ok && runs[1].ok)
            std::printf("  => time per photo at %d over %d: %.2f (goal: at most 1.2)\n", b, a,
                        (runs[1].seconds / b) / (runs[0].seconds / a));
    }
    return 0;
}
