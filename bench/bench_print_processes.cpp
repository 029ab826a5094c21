// Printing distinct camera-like photos on A4, four a sheet, every side a whole process: the
// installed program started headless with a start file that switches every panel off and
// prints through the file printer (folder scan, loading, layout, the automatic correction every
// loaded photo gets, the PDFs), against what a user would script for the same job, the fair
// peer: vipsthumbnail, one process per core, making each photo exactly the size its frame
// prints (1948 x 1461 at 360 dpi, quality 94 as our PDF's pictures), then a packer that puts
// those JPEGs four a page, turned into their frames, into a PDF without encoding them again
// (bench/pack_jpegs.py). And against djpeg decoding the photos at the scale our print decodes
// them (the largest of the library's reductions that still covers the frame: 1/2 for 12 MP,
// 1/4 for 48 MP), one process per core.
//
// The two sides of each comparison run in turn, ours then the other, after one untimed run of
// each; the figures are the fastest and the middle run, the ratio the middle one of the pairs'.
// Then: a 720 dpi print of the same photos against the 360 dpi one (the photo object keeps
// 360 pixels an inch, so the page should cost about the same); the time per photo and the
// peak memory from a small folder to a large one, the start-up of a print that finds no photo
// taken off the time.
//
// Arguments: --photos=N (default 40), --linearity=A,B (default 100,500), and those of
// BenchWork.h (--keep-photos=DIR, --runs=N pairs, default 3).
#include "BenchWork.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace benchsupport;
namespace fs = std::filesystem;

namespace
{

std::string g_program;

// The frame of the A4 4-up layout at 360 dpi, landscape (the photos are turned into it), and
// the same frame in points on the page.
constexpr int kFrameLong = 1948, kFrameShort = 1461;
constexpr double kFrameWidthPt = kFrameShort * 72.0 / 360, kFrameHeightPt = kFrameLong * 72.0 / 360;

int PdfCount(const std::string& folder)
{
    int n = 0;
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(folder, ec))
        n += e.path().extension() == ".pdf";
    return n;
}

// Our program printing the folder headless; the user's folders made afresh before each run.
// `profile`: a driver profile to use instead of the shipped one.
ProcessRun PrintRun(BenchWork& work, const std::string& folder, std::string* printed = nullptr,
                    const std::string& profile = {})
{
    const std::string user = work.Fresh("user");
    const std::string start = user + "/start.ini";
    std::ofstream(start) << "[AvailablePanel]\nOpening=FALSE\nSelectSource=FALSE\n"
                            "SelectPhoto=FALSE\nSelectLayout=FALSE\nPrint=FALSE\n"
                            "[SelectSource]\nFile1="
                         << folder << "/\n[SelectPhoto]\nPhotoCount=1\n[LayoutSelect]\n"
                         << "LayoutID=A4_4.KVF\n[Print]\nPrintPaper=PhotoPaper\n";
    std::vector<std::string> env = BenchWork::FreshUser(user);
    if (!profile.empty())
        env.push_back("KESTROVA_DRIVER_PROFILE=" + profile);
    ProcessRun run = RunProcess({g_program, "-f", start}, env, work.Root() + "/print.log");
    if (printed != nullptr)
        *printed = user + "/printed";
    return run;
}

// The fair peer: vipsthumbnail per core to the frame, then the packer.
ProcessRun FairPeerRun(BenchWork& work, const std::string& folder, int n)
{
    const std::string out = work.Fresh("peer");
    char frame[64];
    std::snprintf(frame, sizeof frame, "%dx%d", kFrameLong, kFrameShort);
    char geometry[128];
    std::snprintf(geometry, sizeof geometry, "595.28 841.89 2 2 %.3f %.3f 1", kFrameWidthPt,
                  kFrameHeightPt);
    return RunShell(
        "set -e; " +
        PerCoreLine(folder, n,
                    std::string("vipsthumbnail --size ") + frame + " -o " +
                        Quoted(out + "/%s.jpg[Q=94]")) +
        "; python3 " + Quoted(std::string(KESTROVA_SOURCE_DIR) + "/bench/pack_jpegs.py") + " " +
        Quoted(out + "/print.pdf") + " " + geometry + " " + Quoted(out) + "/photo*.jpg");
}

// djpeg decoding every photo at `scale` ("1/2"), one process per core.
ProcessRun DjpegRun(const std::string& folder, const std::string& scale)
{
    return RunShell("ls " + Quoted(folder) + "/*.jpg | xargs -d '\\n' -P " +
                    std::to_string(Cores()) + " -n 1 djpeg -scale " + scale +
                    " -outfile /dev/null");
}

// The pixel size of the first image of a PDF ("1461 x 1948"), from pdfimages.
std::string FirstImageSize(BenchWork& work, const std::string& pdf)
{
    const std::string list = work.Root() + "/images.txt";
    RunShell("pdfimages -list " + Quoted(pdf) + " > " + Quoted(list));
    std::ifstream in(list);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string page, num, type, w, h;
        if (words >> page >> num >> type >> w >> h && type == "image")
            return w + " x " + h;
    }
    return "none";
}

std::string FirstPdf(const std::string& folder)
{
    std::string first;
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(folder, ec))
        if (e.path().extension() == ".pdf" && (first.empty() || e.path().string() < first))
            first = e.path().string();
    return first;
}

// Our print of the folder once, checked: one PDF a page of four, four images on the first.
bool CheckPrint(BenchWork& work, const std::string& folder, int n, const std::string& profile = {})
{
    std::string printed;
    if (!PrintRun(work, folder, &printed, profile).ok) {
        std::printf("our print failed; its output is in %s/print.log\n", work.Root().c_str());
        return false;
    }
    const int pages = PdfCount(printed), wanted = (n + 3) / 4;
    const std::string list = work.Root() + "/images.txt";
    RunShell("pdfimages -list " + Quoted(FirstPdf(printed)) + " > " + Quoted(list));
    int images = 0;
    std::ifstream in(list);
    for (std::string line; std::getline(in, line);)
        images += line.find(" image ") != std::string::npos;
    if (pages != wanted || images != std::min(n, 4)) {
        std::printf("our print made %d PDFs (not %d), %d images on the first (not %d)\n", pages,
                    wanted, images, std::min(n, 4));
        return false;
    }
    return true;
}

// The shipped driver profile with every resolution doubled to 720 dpi.
std::string Profile720(BenchWork& work)
{
    std::ifstream in(std::string(KESTROVA_SOURCE_DIR) + "/data/drivers/vrset32.ini");
    std::ostringstream text;
    for (std::string line; std::getline(in, line);)
        text << (line.rfind("Resolution=", 0) == 0 ? "Resolution=720" : line) << "\n";
    const std::string path = work.Root() + "/vrset32-720.ini";
    std::ofstream(path) << text.str();
    return path;
}

constexpr int kWidth = 44;

// Ours against the fair peer on the folder: the pair's figures and the goal.
void AgainstFairPeer(BenchWork& work, const std::string& folder, int n, double goal)
{
    const PairedRuns pair = Interleave(
        work.Runs(), [&] { return PrintRun(work, folder); },
        [&] { return FairPeerRun(work, folder, n); });
    if (ReportPair("our program, headless start file",
                   "fair peer: vipsthumbnail x " + std::to_string(Cores()) + " + packer", pair,
                   kWidth))
        PrintGoal("fair peer / ours", MedianRatio(pair), goal, false);
}

} // namespace

int main(int argc, char** argv)
{
    // Each line as it is made, also into a file: a long run shows how far it got.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    BenchWork work(&argc, argv, "kestrova-bench-print");
    const int n = TakeCounts(&argc, argv, "photos", {40}).front();
    std::vector<int> sizes = TakeCounts(&argc, argv, "linearity", {100, 500});
    g_program = std::string(KESTROVA_INSTALL_DIR) + "/kestrova";
    const int setSize =
        std::max(n, sizes.empty() ? 0 : *std::max_element(sizes.begin(), sizes.end()));
    double load[3] = {0, 0, 0};
    if (std::FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf %lf %lf", &load[0], &load[1], &load[2]) != 3)
            load[0] = load[1] = load[2] = 0;
        std::fclose(f);
    }
    std::printf("printing camera-like photos on A4, four a sheet, 360 dpi, every side a whole "
                "process; %d pairs run in turn after one untimed run of each; %d cores, load "
                "%.1f %.1f %.1f\n",
                work.Runs(), Cores(), load[0], load[1], load[2]);
    std::printf("our print decodes up to 12 pictures at once (four of the page printing and of "
                "each of two pages ahead) and encodes on a pool of %d workers; the peers run %d "
                "processes at once\n",
                std::min(Cores(), 32), Cores());
    const std::string folder = work.PhotoFolder(false, n, setSize);
    const std::string four = work.PhotoFolder(false, 4, setSize);
    const std::string big = work.PhotoFolder(false, 4, 4, 48);
    if (folder.empty() || four.empty() || big.empty() || !CheckPrint(work, folder, n))
        return 1;

    std::printf("\n%d photos of 12 MP:\n", n);
    AgainstFairPeer(work, folder, n, 2.0);
    {
        const PairedRuns pair = Interleave(
            work.Runs(), [&] { return DjpegRun(folder, "1/2"); },
            [&] { return PrintRun(work, folder); });
        if (ReportPair("djpeg -scale 1/2 x " + std::to_string(Cores()),
                       "our program, headless start file", pair, kWidth))
            PrintGoal("ours / djpeg at the scale the print decodes", MedianRatio(pair), 1.6, true);
    }

    std::printf("\none page of 4 photos of 12 MP:\n");
    AgainstFairPeer(work, four, 4, 1.3);

    std::printf("\none page of 4 photos of 48 MP:\n");
    AgainstFairPeer(work, big, 4, 1.2);
    {
        const PairedRuns pair = Interleave(
            work.Runs(), [&] { return DjpegRun(big, "1/4"); }, [&] { return PrintRun(work, big); });
        if (ReportPair("djpeg -scale 1/4 x " + std::to_string(Cores()),
                       "our program, headless start file", pair, kWidth))
            std::printf("  => ours / djpeg at the scale the print decodes: %.2f (no goal of its "
                        "own)\n",
                        MedianRatio(pair));
    }

    // 720 dpi: the driver profile says 720; the page's pictures keep 360 pixels an inch and the
    // page doubles them, so what the PDF holds is printed beside the times.
    std::printf("\n%d photos of 12 MP at 720 dpi against 360 dpi:\n", n);
    const std::string profile = Profile720(work);
    if (CheckPrint(work, folder, n, profile)) {
        std::string printed360, printed720;
        PrintRun(work, folder, &printed360);
        const std::string size360 = FirstImageSize(work, FirstPdf(printed360));
        PrintRun(work, folder, &printed720, profile);
        const std::string size720 = FirstImageSize(work, FirstPdf(printed720));
        const PairedRuns pair = Interleave(
            work.Runs(), [&] { return PrintRun(work, folder); },
            [&] { return PrintRun(work, folder, nullptr, profile); });
        if (ReportPair("360 dpi (pictures of " + size360 + ")",
                       "720 dpi (pictures of " + size720 + ")", pair, kWidth))
            PrintGoal("720 dpi / 360 dpi", MedianRatio(pair), 1.3, true);
    }

    if (sizes.size() >= 2) {
        const int a = sizes.front(), b = sizes.back();
        std::printf("\nlinearity of our print, the start-up of a print that finds no photo taken "
                    "off:\n");
        const std::string empty = work.Fresh("no-photos");
        // A start file naming an empty folder ends after start-up with "no photo".
        std::vector<ProcessRun> none;
        for (int i = 0; i <= work.Runs(); ++i) {
            none.push_back(PrintRun(work, empty));
            none.back().ok = true;
        }
        none.erase(none.begin());
        const ProcessRun zero = MiddleRun(none);
        ReportRun("0 photos (start-up only)", zero, kWidth);
        ProcessRun runs[2];
        if (!TimeSmallAndLarge(
                work, sizes, setSize, kWidth,
                [&](const std::string& f) { return PrintRun(work, f); }, runs))
            return 1;
        if (runs[0].ok && runs[1].ok) {
            const double perA = (runs[0].seconds - zero.seconds) / a;
            const double perB = (runs[1].seconds - zero.seconds) / b;
            std::printf("  per photo without start-up: %.4f s at %d, %.4f s at %d\n", perA, a, perB,
                        b);
            PrintGoal("time per photo at " + std::to_string(b) + " / at " + std::to_string(a),
                      perB / perA, 1.2, true);
            PrintGoal("peak memory at " + std::to_string(b) + " / at " + std::to_string(a),
                      double(runs[1].peakKiB) / double(runs[0].peakKiB), 1.15, true);
            const std::string large = work.PhotoFolder(false, b, setSize);
            const ProcessRun peer = FairPeerRun(work, large, b);
            if (ReportRun("fair peer at " + std::to_string(b) + " photos", peer, kWidth))
                PrintGoal("our peak memory / the fair peer's largest process at " +
                              std::to_string(b),
                          double(runs[1].peakKiB) / double(peer.peakKiB), 1.0, true);
        }
    }
    return 0;
}
