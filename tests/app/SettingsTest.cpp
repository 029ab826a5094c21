// Start-up settings: the registry or, when any user value is missing, VRKS3.CFG for all of
// them; the thumbnail grid, colours, texts and media keys; the save at exit and its read-back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "AppTestSupport.h"
#include "app/AppRegistry.h"
#include "app/AppSettings.h"
#include "app/AppState.h"
#include "layout/UtilLayoutList.h"

namespace
{

const std::string kConfigs = std::string(kUserKey) + "\\UserConfigs";
const std::string kDefaults = std::string(kUserKey) + "\\UserDefaults";

// The values go in by the index of kUserConfigNames, so an array must keep that order and hold
// USERCONFIG_COUNT entries. A null folder leaves GETFOLDERPATH out, which sends the load to the
// configuration file. An ASSERT that fails in here ends only this helper; the calling test runs
// on.
void WriteRegistryConfigs(const uint32_t values[8], const char* folder)
{
    for (int i = 0; i < USERCONFIG_COUNT; ++i)
        ASSERT_EQ(1, RegistryWriteDword(RegistryRoot::CurrentUser, kConfigs.c_str(),
                                        kUserConfigNames[i], values[i]));
    if (folder) {
        ASSERT_EQ(1, RegistryWriteString(RegistryRoot::CurrentUser, kDefaults.c_str(),
                                         "GETFOLDERPATH", folder));
    }
}

// In order: thumbnail sizes X and Y, display size, sort kind, sort order, skipped opening, message
// box, photo count. The 500, 600 and 3 differ from the 400, 300 and 1 of SmallConfig, which tells
// a test which source was used; the sort order is 1 in both and tells nothing.
const uint32_t kRegistryValues[8] = {500, 600, 3, 0, 1, 1, 0, 1};

} // namespace

TEST(Settings, AllEightRegistryValuesAndFolderAreUsed)
{
    TestFolders folders(false);
    folders.WriteConfig(SmallConfig());
    WriteRegistryConfigs(kRegistryValues, "/home/photos");
    ASSERT_EQ(1, LoadAppSettings());
    const AppState& s = GetAppState();
    EXPECT_EQ(500, s.userConfigs.MinimumThumbnailSizeX);
    EXPECT_EQ(600, s.userConfigs.MinimumThumbnailSizeY);
    EXPECT_EQ(3, s.userConfigs.DisplayThumbnailSize);
    EXPECT_EQ(1, s.userConfigs.NotDisplayOpening);
    EXPECT_STREQ("/home/photos", s.getFolderPath);
    EXPECT_EQ(1, s.selectPhotoCount);
    // SaveUserConfigsToRegistry writes the pending copy, so it has to start equal to the settings
    // in use; otherwise a run that changes nothing would store other values at exit.
    EXPECT_EQ(0, std::memcmp(&s.userConfigs, &s.pendingUserConfigs, sizeof(UserConfigs)));
    EXPECT_EQ(PANEL_SELECTPHOTO, s.currentPanel); // NotDisplayOpening skips the opening
}

TEST(Settings, AnyMissingUserValueTakesAllFromTheConfigFile)
{
    struct Case {
        const char* what;
        int dropIndex;     // value left out, -1 none
        int minusOneIndex; // value stored as -1, -1 none
        const char* folder;
    };
    // Index 4 is the sort order and index 2 the display size. A stored -1 counts as missing just
    // as an absent value does, and an empty folder text counts the same as no folder at all.
    const Case cases[] = {{"seven of eight values", 4, -1, "/home/photos"},
                          {"one value of -1", -1, 2, "/home/photos"},
                          {"empty folder", -1, -1, ""},
                          {"no folder", -1, -1, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestFolders folders(false);
        folders.WriteConfig(SmallConfig());
        for (int i = 0; i < USERCONFIG_COUNT; ++i) {
            if (i == c.dropIndex)
                continue;
            RegistryWriteDword(RegistryRoot::CurrentUser, kConfigs.c_str(), kUserConfigNames[i],
                               i == c.minusOneIndex ? 0xFFFFFFFFu : kRegistryValues[i]);
        }
        if (c.folder)
            RegistryWriteString(RegistryRoot::CurrentUser, kDefaults.c_str(), "GETFOLDERPATH",
                                c.folder);
        ASSERT_EQ(1, LoadAppSettings());
        const AppState& s = GetAppState();
        // The registry holds a good 500 by 600 in each case, yet the file's 400 by 300 has to win.
        // One gap discards the whole registry set, so the two sources are never mixed.
        EXPECT_EQ(400, s.userConfigs.MinimumThumbnailSizeX);
        EXPECT_EQ(300, s.userConfigs.MinimumThumbnailSizeY);
        EXPECT_EQ(1, s.userConfigs.DisplayThumbnailSize);
        EXPECT_EQ(2, s.userConfigs.ThumbnailSortKind);
        EXPECT_EQ(1, s.userConfigs.ThumbnailSortOrder);
        EXPECT_EQ(0, s.userConfigs.NotDisplayOpening);
        EXPECT_EQ(0, s.userConfigs.SelectPhotoCount);
        EXPECT_EQ(0, s.selectPhotoCount);
        EXPECT_STREQ("/photos/from/config", s.getFolderPath);
    }
}

TEST(Settings, PendingSettingsAreWrittenAtExitAndReadAtTheNextStart)
{
    TestFolders folders(false);
    folders.WriteConfig(SmallConfig());
    ASSERT_EQ(1, LoadAppSettings());
    AppState& s = GetAppState();
    s.pendingUserConfigs.MinimumThumbnailSizeX = 600;
    s.pendingUserConfigs.DisplayThumbnailSize = 4;
    // The folder has no pending copy in this test: it is changed in the state itself, and the same
    // save writes it beside the pending numbers.
    std::strcpy(s.getFolderPath, "/media/card/DCIM");
    SaveUserConfigsToRegistry();
    // The settings in use stay as they were during this run.
    EXPECT_EQ(400, s.userConfigs.MinimumThumbnailSizeX);

    uint32_t v = 0;
    ASSERT_EQ(1, RegistryReadDword(RegistryRoot::CurrentUser, kConfigs.c_str(),
                                   "MINIMUMTHUMBNAILSIZEX", &v));
    EXPECT_EQ(600u, v);
    // The configuration file still says 400 by 300. The second load gives 600 because the save has
    // left all eight values and the folder in the registry, so nothing counts as missing.
    ASSERT_EQ(1, LoadAppSettings());
    EXPECT_EQ(600, GetAppState().userConfigs.MinimumThumbnailSizeX);
    EXPECT_EQ(4, GetAppState().userConfigs.DisplayThumbnailSize);
    EXPECT_STREQ("/media/card/DCIM", GetAppState().getFolderPath);
    // Key paths compare without regard to case.
    ASSERT_EQ(1, RegistryReadDword(RegistryRoot::CurrentUser,
                                   "software\\varno\\varno kestrova3.1\\userconfigs",
                                   "minimumthumbnailsizex", &v));
}

TEST(Settings, GridColourAndTextsFromTheConfigFile)
{
    TestFolders folders(false);
    folders.WriteConfig(SmallConfig());
    ASSERT_EQ(1, LoadAppSettings());
    const AppState& s = GetAppState();
    EXPECT_EQ(5, s.thumbnailGridColumns);
    EXPECT_EQ(4, s.thumbnailGridRows);
    // Cells are 80 by 80, numbered row by row, with a step of 95 across and 107 down. Cell 19 is
    // row 3, column 4: left 44 + 4 * 95 = 424, top 65 + 3 * 107 = 386.
    EXPECT_EQ((RECT{44, 65, 124, 145}), s.thumbnailGrid[0]);
    EXPECT_EQ((RECT{44, 172, 124, 252}), s.thumbnailGrid[5]); // first of the second row
    EXPECT_EQ((RECT{424, 386, 504, 466}), s.thumbnailGrid[19]);
    // The colour is in the Windows COLORREF order, with red in the lowest byte, so red is 0x0000FF
    // and not 0xFF0000.
    EXPECT_EQ(0x0000FFu, s.fileCountDisplay.barColor); // pure red
    EXPECT_STREQ("ProgramTitle", s.strings[STR_PROGRAMTITLE]);
    EXPECT_STREQ("Portrait", s.strings[STR_PORTRAITCAPTION]);
    EXPECT_STREQ("Error", s.errorStrings[ERRSTR_EXECUTE]);
    EXPECT_STREQ("Arial", s.standardFontName);
    ASSERT_EQ(2u, s.mediaKeys.size());
    EXPECT_EQ("PhotoPaper", s.mediaKeys[1].name);
    EXPECT_EQ(274, s.mediaKeys[1].mediaKind);
    EXPECT_EQ("Plain", s.mediaKeys[0].title);
    // Flow defaults.
    const int next[6] = {1, 2, 3, 5, 5, 1}, back[6] = {-1, -1, 1, 2, 3, 3},
              option[6] = {0, 0, 1, 0, 1, 0};
    // Following next from entry 0 gives 1, 2, 3, 5 and then 1 again, a loop that never returns to
    // 0. Entry 4 is not on that path but leads to 5 as well. The first two entries have -1 for
    // back.
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(next[i], s.flowTable[i].next) << i;
        EXPECT_EQ(back[i], s.flowTable[i].back) << i;
        EXPECT_EQ(option[i], s.flowTable[i].option) << i;
    }
    EXPECT_EQ(PANEL_OPENING, s.currentPanel);
    EXPECT_EQ(-1, s.currentLayoutIndex);
    EXPECT_EQ(0, s.defaultControlStates[0]);
    EXPECT_EQ(8, s.defaultControlStates[5]);
    EXPECT_EQ(nullptr, s.kvtVersionRange); // no revision range in the machine settings
}

TEST(Settings, UnlistedThumbnailSizeUsesTheSmallKeysAndBigGridsAreCut)
{
    {
        TestFolders folders(false);
        // The extra text overrides the display size 1 of SmallConfig. Size 7 has no keys of its
        // own, so the load still succeeds with the small grid's 80-pixel cells and five columns.
        folders.WriteConfig(SmallConfig("[UserConfigs]\nDisplayThumbnailSize=7\n"));
        ASSERT_EQ(1, LoadAppSettings());
        EXPECT_EQ(80, GetAppState().photoThumbnailGeometry[0]);
        EXPECT_EQ(5, GetAppState().thumbnailGridColumns);
    }
    {
        TestFolders folders(false);
        folders.WriteConfig(
            SmallConfig("[SelectPhoto]\nThumbnailSmallUnitX=10\nThumbnailSmallUnitY=10\n"));
        ASSERT_EQ(1, LoadAppSettings());
        // The columns are kept and the rows give way: ten columns leave room for 64 / 10 = 6 whole
        // rows, while the ten rows asked for would need 100 slots.
        EXPECT_EQ(10, GetAppState().thumbnailGridColumns);
        EXPECT_EQ(6, GetAppState().thumbnailGridRows); // 60 cells, never past the 64 slots
    }
}

TEST(Settings, BrokenMediaKeysFailTheStart)
{
    // SmallConfig describes two media keys, so a count of 3 promises an entry that is not there.
    // Zero, negative and huge counts have to fail in the same way, with LoadAppSettings returning
    // 0.
    const char* cases[] = {"[MediaKey]\nMediaKeyCount=0\n", "[MediaKey]\nMediaKeyCount=-3\n",
                           "[MediaKey]\nMediaKeyCount=3\n",
                           "[MediaKey]\nMediaKeyCount=100000000\n"};
    for (const char* extra : cases) {
        SCOPED_TRACE(extra);
        TestFolders folders(false);
        folders.WriteConfig(SmallConfig(extra));
        EXPECT_EQ(0, LoadAppSettings());
    }
    TestFolders folders(false); // no VRKS3.CFG at all: no media keys either
    EXPECT_EQ(0, LoadAppSettings());
}

TEST(Settings, RevisionRangeFromTheMachineSettings)
{
    TestFolders folders(false);
    folders.WriteConfig(SmallConfig());
    // The range runs from 2.0 to 2.30. The number after dword: is read as decimal here, since
    // maxMinor comes out as 30 and not as the 48 that a hexadecimal reading would give.
    folders.WriteMachineRegistry("[Software\\VARNO\\VARNO Kestrova3.1\\KVT_VERSION]\n"
                                 "MinMajorNumber=dword:2\nMinMinorNumber=dword:0\n"
                                 "MaxMajorNumber=dword:2\nMaxMinorNumber=dword:30\n");
    ASSERT_EQ(1, LoadAppSettings());
    const KvtVersionRange* r = GetAppState().kvtVersionRange;
    ASSERT_NE(nullptr, r);
    EXPECT_EQ(1, r->kind);
    EXPECT_EQ(30, r->maxMinor);
    EXPECT_STREQ("VARNO Kestrova", r->application);
    // The range belongs to the state's data, so r must not be read after this call.
    FreeAppStateData(GetAppState());
}

TEST(Settings, InstallFolderFromTheMachineSettingsPath)
{
    TestFolders folders(false);
    folders.WriteConfig(SmallConfig());
    char out[512];
    GetInstallFolder(out, sizeof(out));
    EXPECT_EQ(folders.Install().string() + "/", out); // no PATH: the executable's folder
    // PATH names the program file, not its folder. GetInstallFolder drops the last part and keeps
    // the slash, so callers can append a file name directly.
    folders.WriteMachineRegistry(
        "[Software\\VARNO\\VARNO Kestrova3.1]\nPATH=sz:/opt/kestrova/bin/kestrova\n");
    GetInstallFolder(out, sizeof(out));
    EXPECT_STREQ("/opt/kestrova/bin/", out);
}

TEST(Settings, ProjectConfigurationLoadsCompletely)
{
    TestFolders folders(true);
    ASSERT_EQ(1, LoadAppSettings());
    const AppState& s = GetAppState();
    EXPECT_EQ(5u, s.mediaKeys.size());
    EXPECT_EQ(20, s.thumbnailGridColumns * s.thumbnailGridRows);
    EXPECT_STREQ("VARNO Kestrova", s.strings[STR_PROGRAMTITLE]);
    // SmallConfig leaves "Error" in ERRSTR_EXECUTE. The project's own file has to supply a real
    // text for each index, so a constant added without its text is caught by the number printed
    // with the failure.
    for (int i = 0; i < ERROR_STRING_COUNT; ++i)
        EXPECT_STRNE("Error", s.errorStrings[i]) << i;
    for (int i = 0; i < STRING_COUNT; ++i)
        EXPECT_STRNE("Error", s.strings[i]) << i;
}

TEST(Settings, MediaThumbnailsAreLoadedAndMissingOnesStayEmpty)
{
    TestFolders folders(false);
    folders.WriteConfig(SmallConfig("[MediaKind]\nPlainPaperThumbnail=media/PLAIN.tga\n"
                                    "PhotoPaperThumbnail=media/MISSING.tga\n"));
    // A 2 x 1 uncompressed 32-bit Targa picture with alpha.
    std::string tga(18, '\0');
    // Width and height are two-byte little-endian fields at offsets 12 and 14. Both numbers fit
    // the low byte, so the zero fill already gives the right high bytes.
    tga[2] = 2;
    tga[12] = 2;
    tga[14] = 1;
    tga[16] = 32;
    tga[17] = 8;
    tga += std::string("\x10\x20\x30\xFF\x40\x50\x60\xFF", 8);
    // The picture paths in the configuration are relative to the configuration folder, so the file
    // has to lie below Config() and be written before the load.
    WriteTextFile(folders.Config() / "media" / "PLAIN.tga", tga);
    ASSERT_EQ(1, LoadAppSettings());
    const AppState& s = GetAppState();
    ASSERT_EQ(2u, s.mediaKeys.size());
    ASSERT_NE(nullptr, s.mediaKeys[0].picture);
    const auto* picture = static_cast<const DibImage*>(s.mediaKeys[0].picture);
    EXPECT_EQ(2, picture->header.biWidth);
    // A picture that cannot be found leaves a null pointer but does not fail the load or drop the
    // media key, so users of the list must check for null.
    EXPECT_EQ(nullptr, s.mediaKeys[1].picture);
}

// Numbers the registry or the configuration file hold outside any sensible range are held to
// it when read, each said in one line; numbers inside their ranges pass without a word.
TEST(Settings, NumbersOutsideTheirRangesAreHeldToThemAndSaid)
{
    {
        TestFolders folders(false);
        folders.WriteConfig(SmallConfig());
        WriteRegistryConfigs(kRegistryValues, "/home/photos");
        testing::internal::CaptureStderr();
        ASSERT_EQ(1, LoadAppSettings());
        EXPECT_EQ("", testing::internal::GetCapturedStderr()) << "values in range say nothing";
    }
    TestFolders folders(false);
    folders.WriteConfig(SmallConfig("[LayoutThumbnail]\nThumbnailSizeX=100000\nThumbnailSizeY=-3\n"
                                    "[SelectLayout]\nPaperSizeUnitX=1000000\n"
                                    "[SelectPhoto]\nThumbnailSmallSizeX=2147483647\n"));
    // The seventh value is -2 and not -1, because -1 would count as missing and send the whole
    // load to the configuration file. Read as signed, the first two are the largest and the
    // smallest 32-bit numbers, held to 2048 and 0.
    const uint32_t wild[8] = {0x7FFFFFFFu, 0x80000000u, 9, 7, 5, 2, 0xFFFFFFFEu, 1000};
    WriteRegistryConfigs(wild, "/home/photos");
    testing::internal::CaptureStderr();
    ASSERT_EQ(1, LoadAppSettings());
    const std::string said = testing::internal::GetCapturedStderr();
    const AppState& s = GetAppState();
    const UserConfigs& u = s.userConfigs;
    const int got[8] = {u.MinimumThumbnailSizeX, u.MinimumThumbnailSizeY, u.DisplayThumbnailSize,
                        u.ThumbnailSortKind,     u.ThumbnailSortOrder,    u.NotDisplayOpening,
                        u.DisplayMessageBox,     u.SelectPhotoCount};
    // An unlisted thumbnail size means the small grid already; it is taken as it stands.
    const int expected[8] = {2048, 0, 9, 2, 1, 1, 0, 1};
    for (int i = 0; i < USERCONFIG_COUNT; ++i) {
        SCOPED_TRACE(kUserConfigNames[i]);
        EXPECT_EQ(expected[i], got[i]);
        if (i == 2)
            continue;
        // The bounds come from the same table the loader's message has to agree with, so a changed
        // range needs no change in the text expected here. The message gives the value as signed:
        // 0x80000000 appears as -2147483648.
        const NumericSettingRange* range = FindNumericSettingRange(kUserConfigNames[i]);
        ASSERT_NE(nullptr, range);
        EXPECT_NE(std::string::npos,
                  said.find(std::string("the setting ") + kUserConfigNames[i] + " is " +
                            std::to_string(int32_t(wild[i])) + ", outside " +
                            std::to_string(range->low) + " to " + std::to_string(range->high)))
            << said;
    }
    EXPECT_EQ(1, s.selectPhotoCount);
    // Both ends of the range are met: 100000 comes down to 640 and -3 goes up to 16.
    EXPECT_EQ(640, s.layoutThumbnailSize[0]);
    EXPECT_EQ(16, s.layoutThumbnailSize[1]);
    EXPECT_EQ(16, s.gridUnits[0]);
    // The table lists the photo grid's keys once for every size; the line names the key.
    EXPECT_NE(std::string::npos, said.find("the setting SelectPhoto.ThumbnailSmallSizeX is "))
        << said;
    // Seven of the eight registry values are out of range, the display size being taken as it is,
    // and four come from the configuration file: 7 + 4 = 11 lines. A repeated or an extra line
    // would change the count.
    EXPECT_EQ(11, std::count(said.begin(), said.end(), '\n')) << said;
}
