// The layout folder named in VRKS3.CFG stays inside the install's Config folder.
#include <gtest/gtest.h>

#include <string>

#include "AppTestSupport.h"
#include "app/AppSettings.h"
#include "app/AppState.h"

TEST(Settings, LayoutFolderFromTheConfigFileStaysInsideConfig)
{
    struct Case {
        const char* value;
        const char* below; // the folder below Config the program uses
    } cases[] = {{"KVT", "KVT"},
                 {"Layouts\\Own", "Layouts/Own"},
                 {"..\\..\\etc", "KVT"},
                 {"/etc", "KVT"},
                 {"Layouts\\..\\..\\..", "KVT"}};
    for (const Case& c : cases) {
        TestFolders folders(false);
        folders.WriteConfig(SmallConfig(std::string("[KVT]\nKVTPath=") + c.value + "\n"));
        ASSERT_EQ(1, LoadAppSettings()) << c.value;
        std::string folder = GetAppState().kvtFolder;
        if (!folder.empty() && folder.back() == '/')
            folder.pop_back();
        EXPECT_EQ(folder, (folders.Config() / c.below).string()) << c.value;
    }
}
