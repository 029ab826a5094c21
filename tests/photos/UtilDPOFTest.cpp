// The print-order reader: the sample order with every key, each dialect cameras write, the
// lines it refuses, and the card's bounds (paths, quantities, NUL bytes, size, FIFOs).
#include "photos/UtilDPOF.h"
#include "photos/DpofTestCard.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace
{

// Each test writes an order file onto a temporary card folder, runs the reader over it, and
// compares the answer, the jobs and the refused line with what the text calls for. ParseOrder
// gathers these outputs of one parse. The result it passes on still belongs to the reader, so the
// reader must outlive its use. Many cases take the same sample order and swap one line with
// WithLine, so the line numbers in their tables count lines of that fixture and go wrong if it is
// edited. The tests at the end cover freeing, repeated parsing, growth and finding the order on a
// card.
struct Parsed {
    // 1 for an order read whole, 0 for one refused or not read; -1 means no parse has answered
    // yet.
    int answer = -1;
    // Set even when a line was refused, holding what was read before it; stays null when the file
    // itself was not read.
    DpofResult* result = nullptr;
    // Counted from 1, so 0 is free to mean that no line was refused.
    int rejectedLine = 0;
};

Parsed ParseOrder(UtilDPOF& reader)
{
    Parsed p;
    p.answer = reader.Parse(&p.result);
    // Asked after Parse, because the line is an outcome of that parse.
    p.rejectedLine = reader.RejectedLine();
    return p;
}

// The sample order with line n (1-based) replaced by the given text.
std::string WithLine(const std::string& order, int n, const std::string& text)
{
    std::string out;
    size_t pos = 0;
    // The bound is <= so that an order ending in a break gets one more round for its empty last
    // line.
    for (int line = 1; pos <= order.size(); ++line) {
        // Only CR LF counts as a break here, so line numbers hold just for orders written with it.
        size_t end = order.find("\r\n", pos);
        const bool last = end == std::string::npos;
        if (last)
            end = order.size();
        // With "a", CR LF, "b" and n = 2, the first round copies "a" and moves pos to 3, and the
        // second puts the new text in place of "b". An n past the last line changes nothing. The
        // text may hold breaks itself, which pushes later lines down.
        out += line == n ? text : order.substr(pos, end - pos);
        if (last)
            break;
        // The break is added back outside the replaced text, and the last line gets none, so an
        // order without a final break stays that way.
        out += "\r\n";
        pos = end + 2;
    }
    return out;
}

std::string RealRoot(const DpofTestCard& card)
{
    // Comes without a trailing slash, unlike Root(); the prefix check in NothingOffTheCardIsOpened
    // adds the slash itself.
    return DpofRealFolder(card.Root().c_str());
}

TEST(UtilDPOF, SampleOrderGivesHeaderAndTwoJobs)
{
    DpofTestCard card;
    UtilDPOF reader(card.WriteOrder(ReadDpofFixture("positive.mrk")).c_str());
    Parsed p = ParseOrder(reader);
    // The fatal checks here and on the counts below stop the test before a missing result or job
    // is read.
    ASSERT_EQ(p.answer, 1);
    ASSERT_NE(p.result, nullptr);
    const DpofHeader& h = p.result->header;
    EXPECT_STREQ(h.revision, "01.10");
    EXPECT_STREQ(h.creatorName, "TEST CAMERA");
    EXPECT_STREQ(h.creatorVersion, "01.00");
    EXPECT_STREQ(h.dateTime, "2004:01:02:03:04:05");
    EXPECT_STREQ(h.userName1, "Taro Test");
    EXPECT_STREQ(h.address1, "123");
    EXPECT_STREQ(h.address2, "Main St");
    EXPECT_STREQ(h.address5, "Country");
    EXPECT_STREQ(h.phone1, "0123456789");
    ASSERT_EQ(p.result->jobCount, 2) << "the job inside the vendor region is ignored";

    const DpofJob& a = p.result->jobs[0];
    EXPECT_EQ(a.pid, 1);
    EXPECT_EQ(a.type, DPOF_TYPE_STD);
    EXPECT_EQ(a.quantity, 2);
    ASSERT_EQ(a.imageCount, 2);
    // The card numbers its images from 1 while the array starts at 0.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(a.images[i].format, 5);
        EXPECT_EQ(a.images[i].path, card.Image(i + 1));
    }
    // The flag tells a trim that was given from four numbers left at their defaults.
    EXPECT_EQ(a.trimmed, 1);
    EXPECT_EQ(a.trimX, 10);
    EXPECT_EQ(a.trimY, 20);
    EXPECT_EQ(a.trimWidth, 300);
    EXPECT_EQ(a.trimHeight, 400);
    EXPECT_EQ(a.rotated, 1);
    EXPECT_EQ(a.rotation, 2);

    // The second job uses a different print type and different keys, so values carried over from
    // the first would show.
    const DpofJob& b = p.result->jobs[1];
    EXPECT_EQ(b.pid, 2);
    EXPECT_EQ(b.type, DPOF_TYPE_IDX);
    EXPECT_EQ(b.quantity, 1);
    EXPECT_EQ(b.fallback, DPOF_FAL_ABO);
    EXPECT_EQ(b.printSize, 1);
    EXPECT_EQ(b.sizeGiven, 1);
    EXPECT_EQ(b.size, 89);
    ASSERT_EQ(b.imageCount, 1) << "the last line, without a break, is read";
    EXPECT_EQ(b.images[0].format, 8);
    EXPECT_EQ(b.images[0].path, card.Image(3));
    EXPECT_EQ(reader.RejectedLine(), 0);
}

// One fixture and what it must read as. The outer length of jobImages is the expected job count,
// and quantities runs parallel to it.
struct Dialect {
    const char* fixture;
    // Where the order is put, relative to the card's root.
    const char* where;
    const char* revision;
    std::vector<std::vector<int>> jobImages; // per job, the image numbers
    std::vector<int> quantities;
};

TEST(UtilDPOF, EveryDialectReadsTheSameJobs)
{
    const Dialect dialects[] = {
        {"equals.mrk", "MISC/AUTPRINT.MRK", "01.10", {{1, 2}}, {3}},
        {"brackets.mrk", "MISC/AUTPRINT.MRK", "01.10", {{1, 2, 3}}, {1}},
        {"lf.mrk", "MISC/AUTPRINT.MRK", "01.10", {{1}, {2}}, {2, 1}},
        {"cr.mrk", "MISC/AUTPRINT.MRK", "01.10", {{1}, {2}}, {2, 1}},
        {"mixed_breaks.mrk", "MISC/AUTPRINT.MRK", "01.10", {{1}, {2}}, {2, 1}},
        {"rev0100.mrk", "MISC/AUTPRINT.MRK", "01.00", {{1}, {2}}, {2, 1}},
        {"vendor_in_job.mrk", "MISC/AUTPRINT.MRK", "01.10", {{1, 2}}, {1}},
        {"unknown_keys.mrk", "MISC/AUTPRINT.MRK", "01.10", {{1}}, {4}},
        {"card_top.mrk", "AUTPRINT.MRK", "01.10", {{1, 2}}, {1}},
    };
    for (const Dialect& d : dialects) {
        SCOPED_TRACE(d.fixture);
        // Each fixture gets a new card, so the order at the card's top does not share it with one
        // left in MISC.
        DpofTestCard card;
        UtilDPOF reader(card.WriteOrder(ReadDpofFixture(d.fixture), d.where).c_str());
        // The root follows from the order's path before anything is parsed. It has to come out the
        // same for an order in MISC and for one lying in the root itself.
        EXPECT_EQ(std::string(reader.CardRoot()), card.Root());
        Parsed p = ParseOrder(reader);
        ASSERT_EQ(p.answer, 1) << "refused at line " << p.rejectedLine;
        EXPECT_STREQ(p.result->header.revision, d.revision);
        ASSERT_EQ(p.result->jobCount, int(d.jobImages.size()));
        for (size_t j = 0; j < d.jobImages.size(); ++j) {
            const DpofJob& job = p.result->jobs[j];
            EXPECT_EQ(job.quantity, d.quantities[j]);
            // Checked before the images are compared, so that the index below stays within the
            // job's array.
            ASSERT_EQ(job.imageCount, int(d.jobImages[j].size()));
            for (size_t i = 0; i < d.jobImages[j].size(); ++i)
                EXPECT_EQ(job.images[i].path, card.Image(d.jobImages[j][i]));
        }
    }
}

// One line of the sample exchanged for other text, and what the parse makes of it.
struct Variant {
    // Also the line the refusal must be reported at, so a refused text has to fail on its own
    // first line.
    int line;
    const char* text;
    int answer;
    int jobsKept;
};

TEST(UtilDPOF, OneChangedLineIsRefusedOrPassedOver)
{
    const std::string sample = ReadDpofFixture("positive.mrk");
    const Variant variants[] = {
        // Refused: the parse stops at the line and keeps the jobs made before it.
        {13, "[HDR]", 0, 0},
        {1, "GEN REV = 01.10\r\n[HDR]", 0, 0},
        {24, "[XYZ]", 0, 1},
        {2, "GEN REV = 123456789", 0, 0},
        {3, "GEN CRT = TEST", 0, 0},
        {26, "PRT TYP = ABC", 0, 2},
        {17, "PRT TYP = IDX", 0, 1},
        {16, "PRT PID = 003", 0, 1},
        {29, "IMG SRC = \"../DCIM/100TEST/IMG_0003.JPG\"", 0, 2},
        {18, "IMG FMT = EXIF2 -X", 0, 1},
        {18, "CFG DSC = \"before any image\"", 0, 1},
        {22, "CFG TRM = 1,2,3", 0, 1},
        {23, "CFG ROT = 045", 0, 1},
        {27, "PRT FAL = XYZ", 0, 2},
        {8, "VUQ RGN = FOO", 0, 0},
        {6, "USR ADR = \"1234\"", 0, 0},
        {28, "PRT PSL = NML -XYZ", 0, 2},
        {25, "GEN REV = 01.10", 0, 2},
        {13, "PRT QTY = 5", 0, 0}, // the region's [JOB] made no job: this is still the header
        // Passed over: the order still reads whole.
        {13, "[HEADER]", 1, 2},
        {13, "FOO", 1, 2},
        {2, "GEN REV = 12345678", 1, 2},
        {29, "IMG FMT = JFIF\r\nIMG FMT = TIFF", 1, 2},
    };
    for (const Variant& v : variants) {
        SCOPED_TRACE(std::to_string(v.line) + ": " + v.text);
        DpofTestCard card;
        UtilDPOF reader(card.WriteOrder(WithLine(sample, v.line, v.text)).c_str());
        Parsed p = ParseOrder(reader);
        EXPECT_EQ(p.answer, v.answer);
        ASSERT_NE(p.result, nullptr) << "a file that was read always hands out its result";
        EXPECT_EQ(p.result->jobCount, v.jobsKept);
        EXPECT_EQ(p.rejectedLine, v.answer == 0 ? v.line : 0);
    }
}

TEST(UtilDPOF, OverLongLineIsReadAsTwoLines)
{
    DpofTestCard card;
    const std::string sample = ReadDpofFixture("positive.mrk");
    // 512 characters of a comment, then a key line that only the second piece holds.
    const std::string longLine = ";" + std::string(511, 'x') + "PRT QTY = 007";
    UtilDPOF reader(
        card.WriteOrder(WithLine(sample, 18, longLine + "\r\nIMG FMT = EXIF2 -J")).c_str());
    Parsed p = ParseOrder(reader);
    ASSERT_EQ(p.answer, 1);
    // The sample asks for 2 copies on the line before, so 7 can only come from the second piece,
    // and the later quantity wins.
    EXPECT_EQ(p.result->jobs[0].quantity, 7);
}

TEST(UtilDPOF, QuantityIsKeptBetweenOneAndNinetyNine)
{
    // Text that is no number counts as 1, like anything below 1. The two largest values test for
    // wrapping: 32768 kept in a signed 16-bit number would turn negative and end as 1 instead of
    // 99, and 99999999999 does not fit in 32 bits.
    const struct {
        const char* value;
        int quantity;
    } cases[] = {{"0", 1},   {"-5", 1},   {"abc", 1},    {"3", 3},
                 {"99", 99}, {"100", 99}, {"32768", 99}, {"99999999999", 99}};
    const std::string sample = ReadDpofFixture("positive.mrk");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        DpofTestCard card;
        UtilDPOF reader(
            card.WriteOrder(WithLine(sample, 17, std::string("PRT QTY = ") + c.value)).c_str());
        Parsed p = ParseOrder(reader);
        // A quantity out of range is corrected and does not refuse the order.
        ASSERT_EQ(p.answer, 1);
        EXPECT_EQ(p.result->jobs[0].quantity, c.quantity);
    }
}

TEST(UtilDPOF, ImagePathsStayOnTheCard)
{
    DpofTestCard card;
    // Four kinds of link: a folder leading off the card, a file leading off it, a link whose
    // target is missing, and a folder link that stays on the card. Only the last may be followed
    // by an image path.
    card.Link("DCIM/OUT", card.Outside());
    card.Link("DCIM/100TEST/ESCAPE.JPG", card.Outside() + "hostname");
    card.Link("DCIM/100TEST/DANGLING.JPG", card.Outside() + "missing/x.jpg");
    card.Link("DCIM/INSIDE", card.Root() + "DCIM/100TEST");
    const std::string sample = ReadDpofFixture("positive.mrk");
    // A path is given relative to the order's folder. The accepted ones show the form it is stored
    // in: "." and ".." steps and doubled slashes are gone, but a link inside the card keeps its
    // own name, so INSIDE does not turn into 100TEST.
    const struct {
        std::string src;
        bool accepted;
        std::string resolved;
    } cases[] = {
        {"../../x", false, ""},
        {"../../outside/hostname", false, ""},
        {"/etc/hostname", false, ""},
        {"../DCIM/OUT/hostname", false, ""},
        {"../DCIM/100TEST/ESCAPE.JPG", false, ""},
        {"../DCIM/100TEST/DANGLING.JPG", false, ""},
        {"../DCIM/" + std::string(600, 'a') + ".JPG", false, ""},
        {"../DCIM/" + std::string(480, 'a') + ".JPG", false, ""}, // too long with the card's folder
        {"../DCIM/INSIDE/IMG_0001.JPG", true, card.Root() + "DCIM/INSIDE/IMG_0001.JPG"},
        {"../DCIM/./100TEST//IMG_0002.JPG", true, card.Image(2)},
        {"../DCIM/100TEST/../100TEST/NEW.JPG", true, card.Root() + "DCIM/100TEST/NEW.JPG"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.src.substr(0, 60));
        UtilDPOF reader(
            card.WriteOrder(WithLine(sample, 19, "<IMG SRC = \"" + c.src + "\">")).c_str());
        Parsed p = ParseOrder(reader);
        EXPECT_EQ(p.answer, c.accepted ? 1 : 0);
        // The job exists before its image line is reached, so it is there after a refusal too,
        // only without images.
        ASSERT_GE(p.result->jobCount, 1);
        const DpofJob& job = p.result->jobs[0];
        if (c.accepted) {
            ASSERT_EQ(job.imageCount, 2);
            EXPECT_EQ(job.images[0].path, c.resolved);
        } else {
            EXPECT_EQ(job.imageCount, 0);
            EXPECT_EQ(p.rejectedLine, 19);
        }
    }
}

TEST(UtilDPOF, NothingOffTheCardIsOpened)
{
    DpofTestCard card;
    card.Link("DCIM/OUT", card.Outside());
    card.Link("MISC/LINKED.MRK", card.Outside() + "hostname");
    const std::string realRoot = RealRoot(card);
    std::vector<std::string> opened;
    // The hook writes into a local vector, so it must be gone before this test ends.
    SetDpofOpenHook([&](const std::string& path) { opened.push_back(path); });
    const std::string sample = ReadDpofFixture("positive.mrk");
    for (const std::string& src :
         {std::string("../../outside/hostname"), std::string("/etc/hostname"),
          std::string("../DCIM/OUT/hostname")}) {
        UtilDPOF reader(card.WriteOrder(WithLine(sample, 19, "IMG SRC = \"" + src + "\"")).c_str());
        DpofResult* result = nullptr;
        EXPECT_EQ(reader.Parse(&result), 0);
    }
    // The readability probe refuses a path off the card before opening it.
    EXPECT_EQ(CanReadDpofImage((card.Root() + "DCIM/OUT/hostname").c_str(), realRoot), 0);
    EXPECT_EQ(CanReadDpofImage("/etc/hostname", realRoot), 0);
    // Here the order itself is the link, so the refusal has to come before any of its text is
    // read.
    UtilDPOF linked((card.Root() + "MISC/LINKED.MRK").c_str());
    DpofResult* result = nullptr;
    EXPECT_EQ(linked.Parse(&result), 0) << "an order that is a link off the card";
    // A real image must still be readable, otherwise a probe that refuses everything would pass
    // the checks above.
    EXPECT_EQ(CanReadDpofImage(card.Image(1).c_str(), realRoot), 1);
    // Removed before the next check, which can leave the test at once.
    SetDpofOpenHook(nullptr);
    // With nothing recorded the loop below would pass without proving anything.
    ASSERT_FALSE(opened.empty());
    // Comparing the root together with a slash keeps out a neighbour whose name merely begins the
    // same: /tmp/card alone would also match /tmp/cardboard.
    for (const std::string& path : opened)
        EXPECT_EQ(path.compare(0, realRoot.size() + 1, realRoot + "/"), 0) << path;
}

TEST(UtilDPOF, NulBytesEndTheParse)
{
    const std::string sample = ReadDpofFixture("positive.mrk");
    // A zero after each character is how UTF-16 little-endian stores plain ASCII; one case puts
    // the matching byte order mark in front.
    std::string wide;
    for (char c : sample) {
        wide.push_back(c);
        wide.push_back('\0');
    }
    const struct {
        std::string bytes;
        int line;
        int jobs;
        int firstJobImages;
    } cases[] = {
        {WithLine(sample, 20,
                  "<IMG SRC = \"../DCIM/100TEST/IMG_0002.JPG" + std::string(1, '\0') + "\">"),
         20, 1, 1},
        {std::string("\0\0\0\0", 4) + sample, 1, 0, 0},
        {"\xFF\xFE" + wide, 1, 0, 0},
        {sample + std::string("\0", 1), 30, 2, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        DpofTestCard card;
        UtilDPOF reader(card.WriteOrder(c.bytes).c_str());
        Parsed p = ParseOrder(reader);
        EXPECT_EQ(p.answer, 0);
        EXPECT_EQ(p.rejectedLine, c.line);
        ASSERT_EQ(p.result->jobCount, c.jobs);
        // Without jobs there is no first element to look at.
        if (c.jobs > 0) {
            EXPECT_EQ(p.result->jobs[0].imageCount, c.firstJobImages);
        }
    }
}

TEST(UtilDPOF, OrdersThatAreNoPlainFileOfBoundedSizeAreNotRead)
{
    DpofTestCard card;
    const std::string sample = ReadDpofFixture("positive.mrk");
    std::string big = sample + "\r\n";
    // Runs until the order is at least one byte over the limit.
    while (big.size() <= kDpofMaxOrderBytes)
        big += "; padding the order beyond what any camera writes\r\n";
    std::string justFits = sample + "\r\n;";
    // Fills the comment until the order is exactly kDpofMaxOrderBytes long, which shows that the
    // limit itself is still allowed.
    justFits += std::string(kDpofMaxOrderBytes - justFits.size(), 'x');
    // Writing a file below it makes FOLDER.MRK a folder that merely has an order's name.
    card.Write("MISC/FOLDER.MRK/x", "");
    const std::string fifo = card.Root() + "MISC/FIFO.MRK";
    // Opening a FIFO for reading normally blocks until somebody opens it for writing, and nobody
    // does so here.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        std::string path;
        int answer;
    } cases[] = {{card.WriteOrder(big, "MISC/BIG.MRK"), 0},
                 {card.WriteOrder(justFits, "MISC/FITS.MRK"), 1},
                 {fifo, 0},
                 {card.Root() + "MISC/FOLDER.MRK", 0},
                 {card.Root() + "MISC/MISSING.MRK", 0},
                 {"", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        auto run = std::async(std::launch::async, [&] {
            UtilDPOF reader(c.path.c_str());
            DpofResult* result = nullptr;
            const int answer = reader.Parse(&result);
            // Only whether a result was handed out leaves the lambda, because the result belongs
            // to a reader that is destroyed on return.
            return std::make_pair(answer, result != nullptr);
        });
        ASSERT_EQ(run.wait_for(std::chrono::seconds(20)), std::future_status::ready)
            << "the reader waits on the file";
        const auto [answer, handedOut] = run.get();
        EXPECT_EQ(answer, c.answer);
        // Unlike an order refused at a line, one that was not read leaves the caller's pointer
        // null.
        EXPECT_EQ(handedOut, c.answer == 1);
    }
}

TEST(UtilDPOF, DestroyAndParseAgainAreSafe)
{
    DpofTestCard card;
    UtilDPOF reader(card.WriteOrder(ReadDpofFixture("positive.mrk")).c_str());
    DpofResult* result = nullptr;
    ASSERT_EQ(reader.Parse(&result), 1);
    // A caller may cut the order; everything made is still freed.
    result->jobCount = 0;
    // The second call finds everything released already and must do nothing.
    reader.Destroy();
    reader.Destroy();
    EXPECT_EQ(reader.Result()->jobCount, 0);
    EXPECT_EQ(reader.Result()->jobs, nullptr);
    // Parsing works again after Destroy. The second parse follows with no Destroy between them and
    // must replace the jobs, not add to them: 2, not 4.
    ASSERT_EQ(reader.Parse(&result), 1);
    ASSERT_EQ(reader.Parse(&result), 1);
    EXPECT_EQ(result->jobCount, 2);
}

TEST(UtilDPOF, ManyJobsAndImagesGrowTheirArrays)
{
    DpofTestCard card;
    std::string order = "[HDR]\r\nGEN REV = 01.10\r\n";
    // 60 jobs make the job array grow, and the 100 images of the last one make its image array
    // grow; the other jobs have one image each.
    for (int j = 0; j < 60; ++j) {
        order += "[JOB]\r\nPRT TYP = STD\r\nIMG FMT = JFIF\r\n";
        for (int i = 0; i < (j == 59 ? 100 : 1); ++i)
            order += "IMG SRC = \"../DCIM/100TEST/IMG_0001.JPG\"\r\n";
    }
    UtilDPOF reader(card.WriteOrder(order).c_str());
    Parsed p = ParseOrder(reader);
    ASSERT_EQ(p.answer, 1);
    ASSERT_EQ(p.result->jobCount, 60);
    EXPECT_EQ(p.result->jobs[59].imageCount, 100);
    // The last element is the one a faulty growth would lose. Naming the same file 100 times also
    // shows that repeated images are kept as separate entries.
    EXPECT_EQ(p.result->jobs[59].images[99].path, card.Image(1));
}

TEST(UtilDPOF, CardFolderLeadsToItsOrderWhateverTheCase)
{
    // Case is ignored in both the folder and the file name, but the folder must be MISC and the
    // extension MRK.
    const struct {
        const char* name;
        bool found;
    } cases[] = {{"MISC/AUTPRINT.MRK", true},
                 {"misc/autprint.mrk", true},
                 {"Misc/AutPrint.Mrk", true},
                 {"MISC/AUTPRINT.TXT", false},
                 {"DCIM/AUTPRINT.MRK", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new card each time, so that an order from an earlier case cannot be found in place of
        // this one.
        DpofTestCard card;
        const std::string written = card.WriteOrder(ReadDpofFixture("positive.mrk"), c.name);
        char found[512] = {};
        EXPECT_EQ(FindDpofOrderFile(card.Root().c_str(), found, sizeof found), c.found ? 1 : 0);
        EXPECT_EQ(HasDpofOrder(card.Root().c_str()), c.found ? 1 : 0);
        if (!c.found)
            continue;
        // The path comes back in the spelling used on the card, not in the one searched for.
        EXPECT_EQ(found, written);
        UtilDPOF reader(found);
        EXPECT_EQ(std::string(reader.CardRoot()), card.Root()) << "a misc folder in any case";
        DpofResult* result = nullptr;
        ASSERT_EQ(reader.Parse(&result), 1);
        EXPECT_EQ(result->jobs[0].images[0].path, card.Image(1));
    }
    // A file given by name is taken as it is.
    char out[512];
    EXPECT_EQ(FindDpofOrderFile("/some/order.mrk", out, sizeof out), 1);
    EXPECT_STREQ(out, "/some/order.mrk");
}

} // namespace
