// Tests of the photo-device queries against a recording library and against our own library
// over a fixture machine, and of the card add's steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "PhotoTestSupport.h"
#include "photos/PhotoDevices.h"
#include "photos/PhotoFileList.h"
#include "platform/VolumeFixture.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace
{

// These tests check the photo-device queries at three levels. RecordingInstall gives the queries a
// private install folder with a recording library and reads back the log of calls it received.
// StandInTest runs the same queries on the library in the real install folder, with folders
// playing the cards. FakeDevices replaces the device access altogether, so that PlanMemoryCardAdd
// can be taken through its branches. The first two levels steer the code through process-wide
// environment variables, so a ScopedEnv has to stay alive for as long as the queries that depend
// on it.
const char* const kDefaultExtensions = "jpg;bmp;tif;png;";

TEST(PhotoDevicesTest, ExtensionArrayHoldsTheItemsEndedBySemicolons)
{
    // `largest` goes in through the count argument as the room in the array, and the same variable
    // comes back as the number of items found.
    struct Case {
        std::string setting;
        int largest;
        std::vector<std::string> want; // empty: no array
    };
    // Builds "ext0;ext1;" up to "ext19;" and the first sixteen results, ".ext0" to ".ext15". Both
    // cases that use it expect sixteen, even the one offering room for 40, so the array has a
    // limit of its own besides the caller's.
    std::string twenty;
    std::vector<std::string> sixteen;
    for (int i = 0; i < 20; ++i) {
        twenty += "ext" + std::to_string(i) + ";";
        if (i < 16)
            sixteen.push_back(".ext" + std::to_string(i));
    }
    // An item counts only when a semicolon ends it: "jpg;bmp" gives just ".jpg", and "jpg" alone
    // gives no array at all. That is why the default extension list above ends in one too.
    const Case cases[] = {
        {"jpg;bmp;tif;png;", 16, {".jpg", ".bmp", ".tif", ".png"}},
        {"jpg;bmp", 16, {".jpg"}},
        {twenty, 16, sixteen},
        {twenty, 40, sixteen},
        {"jpg;bmp;tif;", 2, {".jpg", ".bmp"}},
        {"", 16, {}},
        {"jpg", 16, {}},
        {"jpg;", 0, {}},
    };
    for (const Case& c : cases) {
        // Forty slots match the largest `largest` in the table, so that case never claims more
        // room than there is.
        char* items[40] = {};
        int count = c.largest;
        char* buffer = BuildExtensionArray(c.setting.c_str(), items, &count);
        // No items means a null buffer rather than an empty array, so there is nothing to compare
        // or free.
        if (c.want.empty()) {
            EXPECT_EQ(buffer, nullptr) << c.setting;
            continue;
        }
        ASSERT_NE(buffer, nullptr) << c.setting;
        ASSERT_EQ(count, static_cast<int>(c.want.size())) << c.setting;
        for (int i = 0; i < count; ++i)
            EXPECT_STREQ(items[i], c.want[static_cast<size_t>(i)].c_str()) << c.setting;
        // Only the buffer is handed back, not the single items, and only after the last comparison
        // of the strings.
        FreeExtensionArray(buffer);
    }
}

// A test install folder whose drivers/ folder holds a copy of the given library (none when
// null), and the log that the recording library writes.
class RecordingInstall
{
  public:
    // With a null library the drivers folder exists but stays empty, which is how a machine
    // without the library is played. The closing call sets an empty device list, so a value
    // inherited from the surrounding environment can't reach a test.
    explicit RecordingInstall(const char* library = KESTROVA_RECORDING_LIBRARY)
    {
        fs::create_directories(dir_.Path() + "drivers");
        if (library != nullptr)
            fs::copy_file(library, dir_.Path() + "drivers/vrcmlib.so");
        log_ = dir_.File("calls.log");
        env_.push_back(std::make_unique<ScopedEnv>("KESTROVA_INSTALL_DIR", dir_.Path().c_str()));
        env_.push_back(std::make_unique<ScopedEnv>("KESTROVA_RECORDING_LOG", log_.c_str()));
        Devices("");
    }
    void Devices(const std::string& list)
    {
        // A plain assignment would build the new ScopedEnv first and destroy the old one
        // afterwards, and that late restore would overwrite the list just set.
        devices_.reset(); // restores the previous value before the new one is set
        devices_ = std::make_unique<ScopedEnv>("KESTROVA_RECORDING_DEVICES", list.c_str());
    }
    // The calls since the last look.
    std::vector<std::string> Calls()
    {
        std::vector<std::string> out;
        // When nothing was logged there is no file to open; the loop then reads no lines and the
        // result is empty, which the "no library" case relies on.
        std::ifstream in(log_);
        for (std::string line; std::getline(in, line);)
            out.push_back(line);
        in.close();
        // Removing the log is what limits the next look to later calls. A file that doesn't exist
        // is no error here.
        fs::remove(log_);
        return out;
    }

  private:
    // Members are destroyed in reverse order, so the folder object outlives the variables that
    // hold its path.
    TempDir dir_;
    std::string log_;
    // Held by pointer, so a growing vector moves pointers and never a ScopedEnv, whose destructor
    // changes the environment.
    std::vector<std::unique_ptr<ScopedEnv>> env_;
    std::unique_ptr<ScopedEnv> devices_;
};

using Calls = std::vector<std::string>;

// Every query is a complete session of its own: load, tell the types, make the list, ask, free.
// Nothing is kept between queries, so the same log is expected for two different ones.
TEST(PhotoDevicesTest, EachQueryLoadsTellsTheTypesListsAsksEveryEntryAndFrees)
{
    RecordingInstall install;
    // The "-" entry stands for a list position without a valid device. It is still asked for, as
    // index 1, but adds neither a letter nor to the count.
    install.Devices("E6000000,-,F4000000");
    const char* six = "jpg;jpeg;bmp;tif;tiff;png;";
    const Calls all = {"load",
                       "SetExtentions 6 .jpg .jpeg .bmp .tif .tiff .png",
                       "MakePhotoDeviceList",
                       "GetPhotoDevice 0 770",
                       "GetPhotoDevice 1 770",
                       "GetPhotoDevice 2 770",
                       "free"};
    // The answer is 1 rather than the number of devices, and all three entries are asked although
    // the first is already valid.
    EXPECT_EQ(HasPhotoDevice(six), 1);
    EXPECT_EQ(install.Calls(), all);

    // 26 letters and the terminating zero.
    char letters[27];
    int count = 0;
    ASSERT_EQ(EnumPhotoDevices(six, letters, 26, &count), 1);
    EXPECT_EQ(count, 2);
    EXPECT_STREQ(letters, "EF") << "only the valid devices, in list order";
    EXPECT_EQ(install.Calls(), all);

    // With an empty list the library is still loaded, told the types and freed; only the
    // GetPhotoDevice calls drop out.
    install.Devices("");
    EXPECT_EQ(HasPhotoDevice(six), 0);
    EXPECT_EQ(install.Calls(), (Calls{"load", "SetExtentions 6 .jpg .jpeg .bmp .tif .tiff .png",
                                      "MakePhotoDeviceList", "free"}));
}

TEST(PhotoDevicesTest, StateFollowsTheFirstDeviceWithTheLetterInEitherCase)
{
    RecordingInstall install;
    struct Case {
        const char* devices;
        char letter;
        int state;
        int asked; // GetPhotoDevice calls
    };
    // The search stops at the first entry with the wanted letter, whatever its state. In
    // "-,E4000000,E6000000" the invalid entry and the first E are asked, which makes 2, and the
    // later E that would be ready is never reached. A letter that isn't listed costs one call per
    // entry.
    const Case cases[] = {
        {"e6000000", 'E', PHOTODEVICE_READY, 1},
        {"E6000000", 'e', PHOTODEVICE_READY, 1},
        {"E4000000", 'E', PHOTODEVICE_NOPHOTOS, 1},
        {"E2000000", 'E', PHOTODEVICE_NOMEDIUM, 1},
        {"E0", 'E', PHOTODEVICE_NOMEDIUM, 1},
        {"F6000000,G6000000", 'E', PHOTODEVICE_NONE, 2},
        {"-,E4000000,E6000000", 'E', PHOTODEVICE_NOPHOTOS, 2},
        {"", 'E', PHOTODEVICE_NONE, 0},
    };
    for (const Case& c : cases) {
        install.Devices(c.devices);
        int state = -1;
        // The return value tells whether the query could be made, not whether the device exists:
        // an unknown letter still gives 1, with PHOTODEVICE_NONE as the state.
        ASSERT_EQ(GetPhotoDeviceState(kDefaultExtensions, c.letter, &state), 1) << c.devices;
        EXPECT_EQ(state, c.state) << c.devices << " " << c.letter;
        const Calls calls = install.Calls();
        // rfind with start position 0 is a test for a prefix, so the index and flags that follow
        // the name don't matter.
        EXPECT_EQ(
            std::count_if(calls.begin(), calls.end(),
                          [](const std::string& s) { return s.rfind("GetPhotoDevice", 0) == 0; }),
            c.asked)
            << c.devices;
        // Stopping early must not skip the unloading.
        EXPECT_EQ(calls.back(), "free");
    }
}

TEST(PhotoDevicesTest, ThirtyDevicesGiveTwentySixLetters)
{
    RecordingInstall install;
    std::string list;
    std::string first26;
    for (int i = 0; i < 30; ++i) {
        // Gives 'A' to 'Z' for 0 to 25, then 'a' to 'd' for 26 to 29, so all thirty entries carry
        // different characters.
        const char letter = static_cast<char>(i < 26 ? 'A' + i : 'a' + i - 26);
        list += std::string(list.empty() ? "" : ",") + letter + "6000000";
        if (i < 26)
            first26 += letter;
    }
    install.Devices(list);
    char letters[27];
    // Filled with a non-zero byte, so that the zero after the 26th letter can only come from the
    // query.
    std::memset(letters, 'x', sizeof letters);
    int count = 0;
    ASSERT_EQ(EnumPhotoDevices(kDefaultExtensions, letters, 26, &count), 1);
    EXPECT_EQ(count, 26);
    EXPECT_EQ(std::string(letters), first26) << "zero-terminated after 26";
    const Calls calls = install.Calls();
    // The last entry is "free", so the one before it is the last device asked: index 25. Entries
    // 26 to 29 are not touched once the buffer is full.
    EXPECT_EQ(calls[calls.size() - 2], "GetPhotoDevice 25 770") << "the list ends once full";
    // Without a buffer the query only counts, and the count is then not held to 26.
    ASSERT_EQ(EnumPhotoDevices(kDefaultExtensions, nullptr, 0, &count), 1);
    EXPECT_EQ(count, 30);
}

// When no query is possible each one returns 0, but their outputs differ: the count is set to zero
// while the state keeps its old value. A caller must look at the return value before it uses the
// state.
TEST(PhotoDevicesTest, AMissingOrIncompleteLibraryOrNoPhotoTypesMeansNoDevices)
{
    struct Case {
        const char* name;
        const char* library;
        const char* setting;
        Calls calls;
    };
    // `calls` is the log of a single query. A library without GetPhotoDevice, or a setting that
    // yields no extension, is loaded and freed with nothing in between; without a library there is
    // no log.
    const Case cases[] = {
        {"without GetPhotoDevice",
         KESTROVA_RECORDING_LIBRARY_NOGET,
         kDefaultExtensions,
         {"load", "free"}},
        {"no library", nullptr, kDefaultExtensions, {}},
        {"empty FileExtension", KESTROVA_RECORDING_LIBRARY, "", {"load", "free"}},
        {"FileExtension without ';'", KESTROVA_RECORDING_LIBRARY, "jpg", {"load", "free"}},
    };
    for (const Case& c : cases) {
        RecordingInstall install(c.library);
        install.Devices("E6000000");
        EXPECT_EQ(HasPhotoDevice(c.setting), 0) << c.name;
        char letters[27];
        // Starts at a value no query would give here, so the zero expected below must have been
        // written.
        int count = 99;
        EXPECT_EQ(EnumPhotoDevices(c.setting, letters, 26, &count), 0) << c.name;
        EXPECT_EQ(count, 0) << c.name;
        int state = 42;
        EXPECT_EQ(GetPhotoDeviceState(c.setting, 'E', &state), 0) << c.name;
        EXPECT_EQ(state, 42) << c.name << ": the state is left alone";
        char root[64];
        EXPECT_EQ(GetPhotoDeviceRoot(c.setting, 'E', root, sizeof root), 0) << c.name;
        Calls expected;
        // Four queries are made per case (any device, list, state and root), and each repeats the
        // whole load and free.
        for (int i = 0; i < 4; ++i)
            expected.insert(expected.end(), c.calls.begin(), c.calls.end());
        EXPECT_EQ(install.Calls(), expected) << c.name;
    }
}

TEST(PhotoDevicesTest, TheRootOfALetterIsItsMountPoint)
{
    RecordingInstall install;
    // The text after "=" is the mount point the recording library reports for that entry; F has
    // none and G has one that isn't absolute.
    install.Devices("E6000000=/media/u/CARD,F6000000,G6000000=relative");
    char root[64];
    ASSERT_EQ(GetPhotoDeviceRoot(kDefaultExtensions, 'e', root, sizeof root), 1);
    EXPECT_STREQ(root, "/media/u/CARD");
    // "/media/u/CARD" has 13 characters and needs 14 bytes with its terminator, so a size of 13 is
    // just one too small. The query refuses instead of cutting the path short.
    EXPECT_EQ(GetPhotoDeviceRoot(kDefaultExtensions, 'E', root, 13), 0) << "does not fit";
    EXPECT_EQ(GetPhotoDeviceRoot(kDefaultExtensions, 'F', root, sizeof root), 0) << "none";
    EXPECT_EQ(GetPhotoDeviceRoot(kDefaultExtensions, 'G', root, sizeof root), 0) << "relative";
    EXPECT_EQ(GetPhotoDeviceRoot(kDefaultExtensions, 'H', root, sizeof root), 0) << "no device";
}

// Our library over the fixture machine.
class StandInTest : public ::testing::Test
{
  protected:
    // Only the install folder is set here; each test supplies its own devices. GoogleTest makes a
    // new fixture object for each test, so the variable is restored between them.
    StandInTest() : install_("KESTROVA_INSTALL_DIR", KESTROVA_INSTALL_DIR) {}

    ScopedEnv install_;
};

TEST_F(StandInTest, TheStickTheCardAndTheEmptySlotAreDevicesWithLettersAndStates)
{
    VolumeFixture fx;
    const CardMachine m(fx);
    fx.Folder("media/u/STICK/DCIM/100TEST");
    // The content is no JPEG, yet the stick is expected to be ready: the state goes by file names
    // and opens no photo. The card gets a text file only and so has no photos.
    VolumeFixture::WriteText(m.stick + "/DCIM/100TEST/IMG_0001.JPG", "not read");
    VolumeFixture::WriteText(m.card + "/notes.txt", "no photo");

    char letters[27];
    int count = 0;
    ASSERT_EQ(EnumPhotoDevices(kDefaultExtensions, letters, 26, &count), 1)
        << "our library is built into " KESTROVA_INSTALL_DIR "/drivers/";
    EXPECT_EQ(std::string(letters, static_cast<size_t>(count)), "EFG");
    EXPECT_EQ(HasPhotoDevice(kDefaultExtensions), 1);

    struct Expect {
        char letter;
        int state;
        std::string root; // empty: none
        std::string label;
    };
    // The root doesn't depend on photos: the card without any still has one, while the empty slot
    // and the unused letter H have none.
    const Expect want[] = {
        {'E', PHOTODEVICE_NOPHOTOS, m.card, "SD CARD"},
        {'F', PHOTODEVICE_READY, m.stick, "STICK"},
        {'G', PHOTODEVICE_NOMEDIUM, "", ""},
        {'H', PHOTODEVICE_NONE, "", ""},
    };
    std::vector<PhotoDeviceDescription> described;
    ASSERT_EQ(
        DescribePhotoDevices(kDefaultExtensions,
                             [&](const PhotoDeviceDescription& d) { described.push_back(d); }),
        1);
    // An assertion rather than an expectation, since the loop below pairs the descriptions with
    // the letters by position.
    ASSERT_EQ(described.size(), 3u);
    for (const Expect& w : want) {
        int state = -1;
        ASSERT_EQ(GetPhotoDeviceState(kDefaultExtensions, w.letter, &state), 1);
        EXPECT_EQ(state, w.state) << w.letter;
        char root[512];
        const int hasRoot = GetPhotoDeviceRoot(kDefaultExtensions, w.letter, root, sizeof root);
        EXPECT_EQ(hasRoot, w.root.empty() ? 0 : 1) << w.letter;
        if (hasRoot) {
            EXPECT_EQ(root, w.root);
        }
        // E, F and G map to 0, 1 and 2, which also checks that the devices are described in letter
        // order. H gives 3, past the end, and is skipped by the bounds test.
        const size_t i = static_cast<size_t>(w.letter - 'E');
        if (i < described.size()) {
            EXPECT_EQ(described[i].letter, w.letter);
            EXPECT_EQ(described[i].label, w.label);
            EXPECT_EQ(described[i].mountPoint, w.root);
        }
    }
}

// A search that hits its limit on depth or number of names answers "ready", because it can't rule
// out photos. Only a search that ran to its end may answer "no photos".
TEST_F(StandInTest, ThePhotoSearchIsBoundedAndFollowsNoFolderLinks)
{
    TempDir dir;
    const std::string base = CanonicalPath(dir.Path());
    dir.Write("elsewhere/x.jpg", "x");
    struct Case {
        const char* name;
        std::vector<std::string> files; // below the card; "@name" a link to elsewhere/
        int state;
    };
    // 2100 names without a photo go over the limit and so count as ready; 101 names are searched
    // to the end and count as no photos.
    std::vector<std::string> many, few;
    for (int i = 0; i < 2100; ++i)
        many.push_back("DCIM/f" + std::to_string(i) + ".txt");
    for (int i = 0; i < 100; ++i)
        few.push_back("DCIM/f" + std::to_string(i) + ".txt");
    few.push_back("MISC/AUTPRINT.MRK");
    // The depth limit lies between the second and third case: a text file in a/b/c/d is still seen
    // and ruled out, while one more folder level turns the answer into ready. "x.Png" also shows
    // that the extension's case doesn't matter.
    const Case cases[] = {
        {"photo four folders down", {"a/b/c/d/x.Png"}, PHOTODEVICE_READY},
        {"four folders down, no photo", {"a/b/c/d/readme.txt"}, PHOTODEVICE_NOPHOTOS},
        {"deeper than the bound", {"a/b/c/d/e/readme.txt"}, PHOTODEVICE_READY},
        {"more names than the bound", many, PHOTODEVICE_READY},
        {"no photo in a small card", few, PHOTODEVICE_NOPHOTOS},
        {"a folder link to photos", {"@linked"}, PHOTODEVICE_NOPHOTOS},
        {"an empty card", {}, PHOTODEVICE_NOPHOTOS},
    };
    int n = 0;
    for (const Case& c : cases) {
        // A new folder per case, so files from an earlier one can't change the answer.
        const std::string card = base + "/card" + std::to_string(n++);
        fs::create_directories(card);
        for (const std::string& f : c.files) {
            if (f[0] == '@') {
                fs::create_directory_symlink(base + "/elsewhere", card + "/" + f.substr(1));
                continue;
            }
            fs::create_directories(fs::path(card + "/" + f).parent_path());
            std::ofstream(card + "/" + f) << "";
        }
        // A single folder in this variable becomes device E. It is restored at the end of each
        // pass.
        ScopedEnv env("KESTROVA_PHOTO_DEVICES", card.c_str());
        int state = -1;
        ASSERT_EQ(GetPhotoDeviceState(kDefaultExtensions, 'E', &state), 1) << c.name;
        EXPECT_EQ(state, c.state) << c.name;
    }
    const std::string linked = base + "/card-link";
    fs::create_directories(linked);
    fs::create_symlink(base + "/elsewhere/x.jpg", linked + "/x.jpg");
    const std::string missing = base + "/not-inserted";
    // A colon separates the folders, which take the letters E and F in order. The second is
    // deliberately never created.
    ScopedEnv env("KESTROVA_PHOTO_DEVICES", (linked + ":" + missing).c_str());
    int state = -1;
    ASSERT_EQ(GetPhotoDeviceState(kDefaultExtensions, 'E', &state), 1);
    EXPECT_EQ(state, PHOTODEVICE_READY) << "a link to a photo file counts";
    ASSERT_EQ(GetPhotoDeviceState(kDefaultExtensions, 'F', &state), 1);
    EXPECT_EQ(state, PHOTODEVICE_NOMEDIUM) << "a missing folder is an empty slot";
}

// ---- The card add's steps ------------------------------------------------------------------

class FakeDevices : public PhotoDeviceAccess
{
  public:
    // A zero plays a library that can't be used: Enum then reports no devices, whatever `letters`
    // holds.
    int enumAnswer = 1;
    std::string letters;
    int dialogAnswer = 1;
    std::string chosen;
    int stateAnswer = 1;
    int state = PHOTODEVICE_READY;
    // The trailing slash is deliberate: the plan is expected to hand on "/media/u/CARD" without
    // it.
    std::string root = "/media/u/CARD/";
    std::string log;

    int Enum(char* out, int capacity, int* count) override
    {
        log += "enum;";
        // Clears one byte more than the capacity, so the caller's buffer must hold capacity + 1
        // bytes, as with the real query.
        std::memset(out, 0, static_cast<size_t>(capacity) + 1);
        std::memcpy(out, letters.data(), std::min<size_t>(letters.size(), size_t(capacity)));
        *count = enumAnswer ? static_cast<int>(letters.size()) : 0;
        return enumAnswer;
    }
    int ChooseDrive(const char* list, int count, char* result, size_t size) override
    {
        log += "choose " + std::string(list, static_cast<size_t>(count)) + ";";
        std::snprintf(result, size, "%s", chosen.c_str());
        return dialogAnswer;
    }
    int State(char letter, int* out) override
    {
        log += std::string("state ") + letter + ";";
        // On failure the output is left untouched, the same contract the real state query is
        // tested for above.
        if (stateAnswer)
            *out = state;
        return stateAnswer;
    }
    int Root(char letter, char* out, size_t size) override
    {
        log += std::string("root ") + letter + ";";
        if (root.empty() || root.size() + 1 > size)
            return 0;
        std::memcpy(out, root.c_str(), root.size() + 1);
        return 1;
    }
};

// Exactly one device skips the drive choice; none or several open it. Then come the state and the
// root, and each case's log shows where the plan stopped, so an extra or misplaced call fails the
// test even if the step is right.
TEST(MemoryCardAddTest, OneCardIsTakenAtOnceOthersGoThroughTheDriveChoice)
{
    struct Case {
        const char* name;
        std::function<void(FakeDevices&)> setup;
        MemoryCardStep::Kind kind;
        int message;
        const char* folder;
        const char* log;
    };
    const Case cases[] = {
        {"no library", [](FakeDevices& d) { d.enumAnswer = 0; }, MemoryCardStep::Nothing, 0, "",
         "enum;"},
        {"one card", [](FakeDevices& d) { d.letters = "E"; }, MemoryCardStep::AddFolder, 0,
         "/media/u/CARD", "enum;state E;root E;"},
        {"two cards, F chosen",
         [](FakeDevices& d) {
             d.letters = "EF";
             d.chosen = "F:";
             d.root = "/media/u/STICK";
         },
         MemoryCardStep::AddFolder, 0, "/media/u/STICK", "enum;choose EF;state F;root F;"},
        {"two cards, cancelled",
         [](FakeDevices& d) {
             d.letters = "EF";
             // A drive is filled in although the dialog is cancelled, which shows that the
             // dialog's answer decides and not the text it left.
             d.chosen = "E:";
             d.dialogAnswer = 2;
         },
         MemoryCardStep::Nothing, 0, "", "enum;choose EF;"},
        {"OK with nothing chosen", [](FakeDevices& d) { d.letters = "EF"; },
         MemoryCardStep::Nothing, 0, "", "enum;choose EF;"},
        {"no card: the empty choice", [](FakeDevices& d) { d.dialogAnswer = 2; },
         MemoryCardStep::Nothing, 0, "", "enum;choose ;"},
        {"gone since the list",
         [](FakeDevices& d) {
             d.letters = "E";
             // A card that vanished ends the add silently, unlike the two states below that bring
             // a message.
             d.state = PHOTODEVICE_NONE;
         },
         MemoryCardStep::Nothing, 0, "", "enum;state E;"},
        {"no photos",
         [](FakeDevices& d) {
             d.letters = "E";
             d.state = PHOTODEVICE_NOPHOTOS;
         },
         MemoryCardStep::Message, kMessageNoPhotos, "", "enum;state E;"},
        {"no medium",
         [](FakeDevices& d) {
             d.letters = "E";
             d.state = PHOTODEVICE_NOMEDIUM;
         },
         MemoryCardStep::Message, kMessageNoMedium, "", "enum;state E;"},
        {"library gone before the state",
         [](FakeDevices& d) {
             d.letters = "E";
             // A failed state query doesn't end the add; the plan goes on and lets the root
             // decide. The next case takes the root away as well, and only then does nothing
             // happen.
             d.stateAnswer = 0;
         },
         MemoryCardStep::AddFolder, 0, "/media/u/CARD", "enum;state E;root E;"},
        {"library and root gone",
         [](FakeDevices& d) {
             d.letters = "E";
             d.stateAnswer = 0;
             d.root.clear();
         },
         MemoryCardStep::Nothing, 0, "", "enum;state E;root E;"},
    };
    for (const Case& c : cases) {
        FakeDevices devices;
        c.setup(devices);
        const MemoryCardStep step = PlanMemoryCardAdd(devices);
        EXPECT_EQ(step.kind, c.kind) << c.name;
        EXPECT_EQ(step.message, c.message) << c.name;
        EXPECT_EQ(step.folder, c.folder) << c.name;
        EXPECT_EQ(devices.log, c.log) << c.name;
    }
}

TEST_F(StandInTest, CardsFromTestFoldersReachTheFolderAddAndMeetItsFolderDialogKey)
{
    TestFolder dir;
    // The steps' folders are compared as strings, so the base is made canonical first.
    const std::string base = CanonicalPath(dir.Dir());
    const std::string first = base + "/first", second = base + "/second";
    const std::string text = base + "/textonly", missing = base + "/missing";
    for (const std::string& f : {first + "/DCIM", second + "/DCIM", text})
        fs::create_directories(f);
    // The scan below runs with default settings, so the photos have to be large enough for their
    // minimum size.
    ASSERT_TRUE(WritePhoto(first + "/DCIM/a.jpg", PhotoSpec{PhotoKind::Jpeg, 400, 400, 1}));
    ASSERT_TRUE(WritePhoto(second + "/DCIM/b.jpg", PhotoSpec{PhotoKind::Jpeg, 400, 400, 2}));
    WriteText(text + "/readme.txt", "none");

    std::string offered;
    // This dialog picks F whatever it is offered and records the letters, so `offered` tells
    // whether it was opened at all.
    LibraryPhotoDevices devices(kDefaultExtensions,
                                [&](const char* letters, int count, char* result, size_t size) {
                                    offered.assign(letters, static_cast<size_t>(count));
                                    std::snprintf(result, size, "F:");
                                    return 1;
                                });
    {
        // The slash at the end is given on purpose; the step's folder is expected without it.
        ScopedEnv env("KESTROVA_PHOTO_DEVICES", (first + "/").c_str());
        const MemoryCardStep step = PlanMemoryCardAdd(devices);
        EXPECT_EQ(step.kind, MemoryCardStep::AddFolder);
        EXPECT_EQ(step.folder, first);
        EXPECT_EQ(offered, "") << "one card opens no dialog";

        // The card button and the folder dialog name the card's folder alike, so the second
        // add finds nothing new (message 48) whichever way it comes.
        PhotoSourceSet sources;
        PhotoScanSettings settings;
        PhotoFileList list;
        // The photo lies in DCIM, so the scan must include sub-folders, and it must remember what
        // it added for the two checks below to find it known.
        ASSERT_EQ(sources.ExportNew(step.folder.c_str(), true, &list, true, settings), 1);
        EXPECT_EQ(sources.IsAlreadyAdded(step.folder.c_str(), true, settings), 1);
        EXPECT_EQ(sources.IsAlreadyAdded(first.c_str(), true, settings), 1);
    }
    {
        // The same `devices` object now sees two cards, since the variable is read again for each
        // plan. E is the first folder and F the second, so the dialog's fixed choice leads to
        // `second`.
        ScopedEnv env("KESTROVA_PHOTO_DEVICES", (first + ":" + second).c_str());
        const MemoryCardStep step = PlanMemoryCardAdd(devices);
        EXPECT_EQ(offered, "EF");
        EXPECT_EQ(step.kind, MemoryCardStep::AddFolder);
        EXPECT_EQ(step.folder, second);
    }
    struct Case {
        std::string folder;
        int message;
    };
    // Each folder is the only device, so no dialog comes in between and the state alone selects
    // the message.
    for (const Case& c : {Case{missing, kMessageNoMedium}, Case{text, kMessageNoPhotos}}) {
        ScopedEnv env("KESTROVA_PHOTO_DEVICES", c.folder.c_str());
        const MemoryCardStep step = PlanMemoryCardAdd(devices);
        EXPECT_EQ(step.kind, MemoryCardStep::Message) << c.folder;
        EXPECT_EQ(step.message, c.message) << c.folder;
    }
}

} // namespace
