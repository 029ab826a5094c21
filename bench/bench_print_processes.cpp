// Printing distinct 12-megapixel camera-like photos on A4, four a sheet, every side a whole
// process: the installed program started headless with a start file that switches every panel
// off and prints through the file printer (folder scan, loading, layout, the automatic
// correction every loaded photo gets, the PDFs), against
//   - vipsthumbnail reducing each photo to its frame, ImageMagick's montage laying out and
//     turning four a page, img2pdf making the PDF (each step one process per core);
//   - djpeg decoding every photo whole, as many processes at once as our print uses threads;
//   - for one page of four photos, vipsthumbnail and img2pdf alone.
// Then the time per photo and the peak memory of our print from a small folder to a large one.
// Before timing, the run checks that our PDFs hold one page per four photos with four images.
//
// Arguments: --photos=N (default 40), --linearity=A,B (default 10,500), --print-threads=T
// (the djpeg processes; default the threads our print decodes on at once, up to the cores: one
// for each picture of the page printing and of the two pages prepared ahead, 4 x 3 on A4 4-up),
// and those of BenchWork.h (--keep-photos=DIR, --runs=N).
#include "BenchWork.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace benchsupport;
namespace fs = std::filesystem;

namespace
{

std::string g_program;

// The frame of the A4 4-up layout at 360 dpi, landscape (the photos are turned into it).
constexpr int kFrameLong = 1948, kFrameShort = 1410;

int PdfCount(const std::string& folder)
{
    int n = 0;
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(folder, ec))
        n += e.path().extension() == ".pdf";
    return n;
}

// Our program printing the folder headless; the user's folders made afresh before each run.
ProcessRun PrintRun(BenchWork& work, const std::string& folder, std::string* printed = nullptr)
{
    const std::string user = work.Fresh("user");
    const std::string start = user + "/start.ini";
    std::ofstream(start) << "[AvailablePanel]\nOpening=FALSE\nSelectSource=FALSE\n"
                            "SelectPhoto=FALSE\nSelectLayout=FALSE\nPrint=FALSE\n"
                            "[SelectSource]\nFile1="
                         << folder << "/\n[SelectPhoto]\nPhotoCount=1\n[LayoutSelect]\n"
                         << "LayoutID=A4_4.KVF\n[Print]\nPrintPaper=PhotoPaper\n";
    ProcessRun run = RunProcess({g_program, "-f", start}, BenchWork::FreshUser(user),
                                work.Root() + "/print.log");
    if (printed != nullptr)
        *printed = user + "/printed";
    return run;
}

// vipsthumbnail to the frame, montage four a page (turned as our print turns them), img2pdf.
ProcessRun MontageRun(BenchWork& work, const std::string& folder, int n)
{
    const std::string out = work.Fresh("montage");
    const int cores = Cores(), share = (n + cores - 1) / cores;
    // One montage line a page, run as one shell line each, a core each.
    std::string pages;
    for (int p = 0; p * 4 < n; ++p) {
        pages += "montage";
        for (int i = p * 4; i < std::min(n, p * 4 + 4); ++i) {
            pages += ' ';
            pages += Quoted(out + "/" + CameraPhotoName(i));
        }
        char name[32];
        std::snprintf(name, sizeof name, "/page%04d.jpg", p);
        pages += " -rotate 90 -tile 2x2 -geometry +36+36 -quality 90 " + Quoted(out + name) + "\n";
    }
    std::ofstream(out + "/pages.txt") << pages;
    const std::string parallel = " -P " + std::to_string(cores) + " ";
    return RunShell("set -e; ls " + Quoted(folder) + "/*.jpg | xargs -d '\\n'" + parallel + "-n " +
                    std::to_string(share) + " vipsthumbnail --size " + std::to_string(kFrameLong) +
                    "x" + std::to_string(kFrameShort) + " -o " + Quoted(out + "/%s.jpg[Q=90]") +
                    "; xargs -d '\\n'" + parallel + "-n 1 sh -c < " + Quoted(out + "/pages.txt") +
                    "; img2pdf --pagesize A4 -o " + Quoted(out + "/print.pdf") + " " + Quoted(out) +
                    "/page*.jpg");
}

// vipsthumbnail to the frame and img2pdf, a frame a page (img2pdf lays out nothing).
ProcessRun Img2pdfRun(BenchWork& work, const std::string& folder)
{
    const std::string out = work.Fresh("img2pdf");
    return RunShell("set -e; ls " + Quoted(folder) + "/*.jpg | xargs -d '\\n' -P 4 -n 1 " +
                    "vipsthumbnail --size " + std::to_string(kFrameLong) + "x" +
                    std::to_string(kFrameShort) + " -o " + Quoted(out + "/%s.jpg[Q=90]") +
                    "; img2pdf --pagesize A4 -o " + Quoted(out + "/print.pdf") + " " + Quoted(out) +
                    "/photo*.jpg");
}

ProcessRun DjpegRun(const std::string& folder, int processes)
{
    return RunShell("ls " + Quoted(folder) + "/*.jpg | xargs -d '\\n' -P " +
                    std::to_string(processes) + " -n 1 djpeg -outfile /dev/null");
}

bool Report(const std::string& what, const ProcessRun& run)
{
    return ReportRun(what, run, 52);
}

// Our print of the folder once, checked: one PDF a page of four, four images on the first.
bool CheckPrint(BenchWork& work, const std::string& folder, int n)
{
    std::string printed;
    if (!PrintRun(work, folder, &printed).ok) {
        std::printf("our print failed; its output is in %s/print.log\n", work.Root().c_str());
        return false;
    }
    const int pages = PdfCount(printed), wanted = (n + 3) / 4;
    std::string first;
    for (const fs::directory_entry& e : fs::directory_iterator(printed))
        if (e.path().extension() == ".pdf" && (first.empty() || e.path().string() < first))
            first = e.path().string();
    const std::string list = work.Root() + "/images.txt";
    RunShell("pdfimages -list " + Quoted(first) + " > " + Quoted(list));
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

} // namespace

int main(int argc, char** argv)
{
    BenchWork work(&argc, argv, "kestrova-bench-print");
    const int n = TakeCounts(&argc, argv, "photos", {40}).front();
    const std::vector<int> sizes = TakeCounts(&argc, argv, "linearity", {10, 500});
    const int threads = TakeCounts(&argc, argv, "print-threads", {std::min(Cores(), 12)}).front();
    g_program = std::string(KESTROVA_INSTALL_DIR) + "/kestrova";
    const int setSize =
        std::max(n, sizes.empty() ? 0 : *std::max_element(sizes.begin(), sizes.end()));
    std::printf("printing %d photos of 12 MP on A4, four a sheet, 360 dpi; every side a whole "
                "process; %d timed runs after one untimed, the middle one shown; %d cores\n",
                n, work.Runs(), Cores());
    const std::string folder = work.PhotoFolder(false, n, setSize);
    const std::string four = work.PhotoFolder(false, 4, setSize);
    if (folder.empty() || four.empty() || !CheckPrint(work, folder, n))
        return 1;

    std::printf("\n%d photos:\n", n);
    const ProcessRun ours = MedianRun(work.Runs(), [&] { return PrintRun(work, folder); });
    const bool oursOk = Report("our program, headless start file", ours);
    const ProcessRun montage = MedianRun(work.Runs(), [&] { return MontageRun(work, folder, n); });
    if (Report("vipsthumbnail + montage + img2pdf, " + std::to_string(Cores()) + " at once",
               montage) &&
        oursOk)
        std::printf("  => the peers take %.2fx our time (goal: at least 2.5x)\n",
                    montage.seconds / ours.seconds);
    const ProcessRun djpeg = MedianRun(work.Runs(), [&] { return DjpegRun(folder, threads); });
    if (Report("djpeg full decodes, " + std::to_string(threads) + " at once", djpeg) && oursOk)
        std::printf("  => our print takes %.2fx the time of the decodes (goal: at most 2x; %d "
                    "processes: as many as our print's threads)\n",
                    ours.seconds / djpeg.seconds, threads);

    std::printf("\none page of 4 photos:\n");
    const ProcessRun oursFour = MedianRun(work.Runs(), [&] { return PrintRun(work, four); });
    const bool fourOk = Report("our program, headless start file", oursFour);
    const ProcessRun peerFour = MedianRun(work.Runs(), [&] { return Img2pdfRun(work, four); });
    if (Report("vipsthumbnail (4 at once) + img2pdf", peerFour) && fourOk)
        std::printf("  => the peers take %.2fx our time (goal: above 1x)\n",
                    peerFour.seconds / oursFour.seconds);

    if (sizes.size() >= 2) {
        const int a = sizes.front(), b = sizes.back();
        std::printf("\nlinearity of our print:\n");
        ProcessRun runs[2];
        if (!TimeSmallAndLarge(
                work, sizes, setSize, 52, [&](const std::string& f) { return PrintRun(work, f); },
                runs))
            return 1;
        if (runs[0].ok && runs[1].ok) {
            std::printf("  => time per photo at %d over %d: %.2f (goal: at most 1.2)\n", b, a,
                        (runs[1].seconds / b) / (runs[0].seconds / a));
            std::printf("  => peak memory at %d over %d: %.2f (goal: at most 1.2)\n", b, a,
                        double(runs[1].peakKiB) / double(runs[0].peakKiB));
        }
    }
    return 0;
}
