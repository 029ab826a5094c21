// Start-up with a print order: the fall-back rules on jobs whose images cannot be read, the
// photos the order leaves, the order's own layout file, and what a failed order leaves behind.
#include "app/DpofStart.h"
#include "app/AppState.h"
#include "photos/DpofTestCard.h"
#include "photos/UtilDPOF.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{

// Each test here writes an order onto a temporary card, passes the card or order path to
// LoadDpofStart and compares the photo list, job table, layout block and mode left in the
// application state. The fixture first gives that state a printer name, a configuration folder and
// a non-zero job counter. JobSpec and OrderText turn a row of test data into the order's text. The
// state is one object shared by the whole program, so a loop that loads several orders has to
// clear away or put back what the round before it left.
struct JobSpec {
    const char* type;     // STD, IDX, MUL, SIZ
    const char* fallback; // "", ABO, DFL
    std::vector<std::string> images;
};

// Every line ends in CR LF, and each image becomes an IMG SRC line relative to the order's folder.
// A job {"IDX", "DFL", {"A.JPG"}} gives [JOB], PRT TYP = IDX, PRT FAL = DFL, the format line and
// one image line.
std::string OrderText(const std::vector<JobSpec>& jobs)
{
    std::string t = "[HDR]\r\nGEN REV = 01.10\r\n";
    for (const JobSpec& j : jobs) {
        t += std::string("[JOB]\r\nPRT TYP = ") + j.type + "\r\n";
        // An empty fallback leaves the PRT FAL line out altogether, so the "" rows test a job that
        // names no rule, not one with an empty value.
        if (*j.fallback)
            t += std::string("PRT FAL = ") + j.fallback + "\r\n";
        t += "IMG FMT = EXIF2 -J\r\n";
        for (const std::string& image : j.images)
            t += "<IMG SRC = \"../DCIM/100TEST/" + image + "\">\r\n";
    }
    return t;
}

class DpofStart : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ResetAppState();
        AppState& s = GetAppState();
        // A printer name is a precondition of the load: the "no printer" case below empties it and
        // gets the answer 0.
        std::snprintf(s.printSettings.driverName, sizeof s.printSettings.driverName, "%s",
                      "Kestrova File Printer");
        // The Localize entry is needed as well. Without it the load answers 0, as the "no layouts
        // for orders" case shows.
        config_.Write("VRKS3.CFG", "[DPOFLayout]\r\nLocalize=_E\r\n");
        std::snprintf(s.configFolder, sizeof s.configFolder, "%s", config_.Path().c_str());
        std::snprintf(s.kvtFolder, sizeof s.kvtFolder, "%s", config_.Path().c_str());
        // Any value but 0 would do. It lets the fall-back test see that a successful load sets the
        // job counter back to 0.
        s.flowTable[5].option = 7;
    }
    void TearDown() override
    {
        // The order is released first, while the state still holds the pointers to it.
        ReleaseDpofOrder(GetAppState());
        ResetAppState();
    }
    // Copies the paths into strings, so that tests compare text and not addresses. A count of 0
    // gives an empty list without touching startPhotos.
    std::vector<std::string> StartPhotos() const
    {
        const AppState& s = GetAppState();
        std::vector<std::string> list;
        for (int i = 0; i < s.startPhotoCount; ++i)
            list.emplace_back(s.startPhotos[i]);
        return list;
    }

    DpofTestCard card_;
    TempDir config_;
};

TEST_F(DpofStart, FallbackRulesDecideWhatIsLeftOfTheOrder)
{
    struct Left {
        int type;
        int images;
    };
    // In the second row the ABO job lacks an image, so it and the job after it go, leaving one job
    // of type 1 with photo 1. In the third row all three jobs stay, but the two with a missing
    // image hold 0 images, which leaves photo 3. In the fourth the ABO job stays as type 0 without
    // images, while the other two become type 1 and keep theirs.
    const struct {
        const char* what;
        std::vector<JobSpec> jobs;
        int answer;
        std::vector<Left> left;
        // Numbers for card_.Image, in the order in which the photos must appear.
        std::vector<int> photos;
    } cases[] = {
        {"the only job names a missing image, ABO", {{"STD", "ABO", {"MISSING.JPG"}}}, 0, {}, {}},
        {"an ABO job with a missing image cuts the order there",
         {{"STD", "", {"IMG_0001.JPG"}},
          {"IDX", "ABO", {"IMG_0002.JPG", "MISSING.JPG"}},
          {"STD", "", {"IMG_0003.JPG"}}},
         1,
         {{1, 1}},
         {1}},
        {"other jobs with a missing image lose their images",
         {{"STD", "", {"MISSING.JPG", "IMG_0001.JPG"}},
          {"IDX", "DFL", {"IMG_0002.JPG", "MISSING.JPG"}},
          {"STD", "", {"IMG_0003.JPG"}}},
         1,
         {{1, 0}, {2, 0}, {1, 1}},
         {3}},
        {"jobs neither standard nor index",
         {{"MUL", "ABO", {"IMG_0001.JPG"}},
          {"SIZ", "DFL", {"IMG_0002.JPG"}},
          {"MUL", "", {"IMG_0003.JPG"}}},
         1,
         {{0, 0}, {1, 1}, {1, 1}},
         {2, 3}},
        {"no job keeps an image",
         {{"MUL", "ABO", {"IMG_0001.JPG"}}, {"STD", "", {"MISSING.JPG"}}},
         0,
         {},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        AppState& s = GetAppState();
        card_.WriteOrder(OrderText(c.jobs));
        EXPECT_EQ(LoadDpofStart(s, card_.Root().c_str()), c.answer);
        std::vector<std::string> photos;
        for (int n : c.photos)
            photos.push_back(card_.Image(n));
        // Compared before the answer is looked at, so a refused order must also leave no photos
        // behind.
        EXPECT_EQ(StartPhotos(), photos);
        if (c.answer == 0) {
            EXPECT_EQ(s.dpof, nullptr);
            EXPECT_EQ(s.dpofResult, nullptr);
            EXPECT_EQ(s.dpofMode, 0);
            continue;
        }
        // These two stop the test on failure, because the loop below dereferences the result and
        // indexes its jobs up to the expected count.
        ASSERT_NE(s.dpofResult, nullptr);
        ASSERT_EQ(s.dpofResult->jobCount, int(c.left.size()));
        for (size_t j = 0; j < c.left.size(); ++j) {
            EXPECT_EQ(s.dpofResult->jobs[j].type, c.left[j].type) << "job " << j;
            EXPECT_EQ(s.dpofResult->jobs[j].imageCount, c.left[j].images) << "job " << j;
        }
        EXPECT_EQ(s.currentPanel.load(), 0);
        EXPECT_EQ(s.dpofMode, 1);
        EXPECT_EQ(s.selectPhotoCount, 1);
        EXPECT_EQ(s.flowTable[5].option, 0) << "the job counter starts again";
        // Without this the next round would start with this round's order and photos, and a row
        // that expects an empty list would fail.
        ReleaseDpofOrder(s);
        FreeAppStateData(s);
        s.dpofMode = 0;
    }
}

// Repeats are dropped by exact path, and the first appearance fixes the place. The jobs name 2, 1,
// 2, then 1, 3, then the lower-case img_0001.jpg, so the list is 2, 1, 3 and the lower-case file,
// which counts as a photo of its own.
TEST_F(DpofStart, PhotosAreTheDistinctImagesInJobOrder)
{
    card_.Write("DCIM/100TEST/img_0001.jpg", "another file on a card that tells case apart");
    card_.WriteOrder(OrderText({{"STD", "", {"IMG_0002.JPG", "IMG_0001.JPG", "IMG_0002.JPG"}},
                                {"IDX", "", {"IMG_0001.JPG", "IMG_0003.JPG"}},
                                {"STD", "", {"img_0001.jpg"}}}));
    AppState& s = GetAppState();
    ASSERT_EQ(LoadDpofStart(s, card_.Root().c_str()), 1);
    EXPECT_EQ(StartPhotos(),
              (std::vector<std::string>{card_.Image(2), card_.Image(1), card_.Image(3),
                                        card_.Root() + "DCIM/100TEST/img_0001.jpg"}));
    EXPECT_EQ(s.dpofResult->jobs[0].imageCount, 3) << "the jobs keep their repeats";
    // The photo list and the job printing match the images by these very bytes.
    EXPECT_STREQ(s.startPhotos[0], s.dpofResult->jobs[0].images[0].path);
}

TEST_F(DpofStart, NewestLayoutFileOfTheOrderFolderIsChosen)
{
    // The base lies 1000 hours back, so every file stamped here is far older than the linked file,
    // which gets the present time.
    const auto at = [&](const std::string& name, int seconds) {
        const std::string path = card_.Write(name, "[HEADER]\r\n");
        fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(1000) +
                                      std::chrono::seconds(seconds));
        return path;
    };
    card_.WriteOrder(OrderText({{"STD", "", {"IMG_0001.JPG"}}}));
    at("MISC/OLD.KVF", 10);
    at("MISC/a.kvf", 20);
    const std::string chosen = at("MISC/B.KVF", 20);
    // Newer than the file that must be chosen, so the extension has to count and not the time
    // alone.
    at("MISC/NOTES.TXT", 30);
    // Newer still, but in a subfolder, which shows that only the order's own folder is searched.
    at("MISC/SUB/NEWER.KVF", 40);
    const std::string outside = card_.Outside() + "LINKED.KVF";
    fs::copy_file(card_.Root() + "MISC/OLD.KVF", outside);
    // With the present time this file would win if the link to it were followed.
    fs::last_write_time(outside, fs::file_time_type::clock::now());
    card_.Link("MISC/LINKED.KVF", outside);

    AppState& s = GetAppState();
    ASSERT_EQ(LoadDpofStart(s, card_.Root().c_str()), 1);
    ASSERT_NE(s.dpofLayoutFile, nullptr);
    // The block holds two strings: the folder with its closing slash, then the full path of the
    // chosen file.
    EXPECT_EQ(std::string(s.dpofLayoutFile[0]), card_.Root() + "MISC/");
    EXPECT_EQ(std::string(s.dpofLayoutFile[1]), chosen)
        << "newest time, then the name greatest without case; a link off the card is passed over";

    // Without a layout file there is no block.
    ReleaseDpofOrder(s);
    for (const char* name : {"OLD.KVF", "a.kvf", "B.KVF", "LINKED.KVF"})
        fs::remove(card_.Root() + "MISC/" + name);
    ASSERT_EQ(LoadDpofStart(s, card_.Root().c_str()), 1);
    EXPECT_EQ(s.dpofLayoutFile, nullptr);
}

TEST_F(DpofStart, ImageThatIsAFifoDoesNotHoldTheStart)
{
    const std::string fifo = card_.Root() + "DCIM/100TEST/FIFO.JPG";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    card_.WriteOrder(OrderText({{"STD", "DFL", {"FIFO.JPG"}}, {"STD", "", {"IMG_0001.JPG"}}}));
    AppState& s = GetAppState();
    std::vector<std::string> opened;
    SetDpofOpenHook([&](const std::string& path) { opened.push_back(path); });
    // Opening a FIFO for reading blocks until a writer comes, so the load runs on its own thread
    // and the test can give up after 20 seconds.
    auto run =
        std::async(std::launch::async, [&] { return LoadDpofStart(s, card_.Root().c_str()); });
    if (run.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        // Free the reader so that the test ends, then fail.
        const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0)
            ::close(writer);
        // The thread uses the state and the list of opened paths by reference, so it must end
        // before the test returns.
        run.wait();
        SetDpofOpenHook(nullptr);
        FAIL() << "the start waited on a FIFO";
    }
    SetDpofOpenHook(nullptr);
    EXPECT_EQ(run.get(), 1);
    EXPECT_EQ(s.dpofResult->jobs[0].imageCount, 0);
    EXPECT_EQ(StartPhotos(), std::vector<std::string>{card_.Image(1)});
    const std::string realRoot = DpofRealFolder(card_.Root().c_str());
    // The slash is part of the comparison, so a sibling folder whose name merely begins like the
    // card's does not pass.
    for (const std::string& path : opened)
        EXPECT_EQ(path.compare(0, realRoot.size() + 1, realRoot + "/"), 0) << path;
    EXPECT_EQ(opened.size(), 2u) << "the order and the one readable image";
}

TEST_F(DpofStart, UnusableOrderLeavesTheStartAsItWas)
{
    AppState& s = GetAppState();
    // A photo list that was there before the load, which every failing case has to leave
    // untouched.
    s.startPhotos = new char[1][512]{};
    std::snprintf(s.startPhotos[0], 512, "%s", "/kept/photo.jpg");
    s.startPhotoCount = 1;
    const std::string order = card_.WriteOrder(OrderText({{"STD", "", {"IMG_0001.JPG"}}}));
    // A layout file is present in the order's folder, so the null dpofLayoutFile checked below is
    // not due to there being none.
    card_.Write("MISC/LAYOUT.KVF", "[HEADER]\r\n");
    const struct {
        const char* what;
        std::function<void()> prepare;
        std::string path;
    } cases[] = {
        {"no printer", [&] { s.printSettings.driverName[0] = 0; }, card_.Root()},
        {"no layouts for orders", [&] { config_.Write("VRKS3.CFG", "[DPOFLayout]\r\n"); }, order},
        {"an order that is refused", [&] { card_.WriteOrder("[HDR]\r\n[HDR]\r\n"); }, order},
        {"a folder without an order", [] {}, card_.Outside()},
        {"a missing file", [] {}, card_.Root() + "MISC/NONE.MRK"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Printer, configuration and order are made good again before prepare runs, so each case
        // fails for its own reason and not for one left by the case before.
        std::snprintf(s.printSettings.driverName, sizeof s.printSettings.driverName, "%s",
                      "Kestrova File Printer");
        config_.Write("VRKS3.CFG", "[DPOFLayout]\r\nLocalize=_E\r\n");
        card_.WriteOrder(OrderText({{"STD", "", {"IMG_0001.JPG"}}}));
        c.prepare();
        EXPECT_EQ(LoadDpofStart(s, c.path.c_str()), 0);
        EXPECT_EQ(s.dpof, nullptr);
        EXPECT_EQ(s.dpofResult, nullptr);
        EXPECT_EQ(s.dpofLayoutFile, nullptr);
        EXPECT_EQ(s.dpofMode, 0);
        EXPECT_EQ(StartPhotos(), std::vector<std::string>{"/kept/photo.jpg"});
    }
}

} // namespace
