// A definition file or a picture that is a link to a device or a FIFO is refused at once,
// and the refusal names the file and why.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "common/Result.h"
#include "support/HostileFiles.h"
#include "support/TempDir.h"
#include "ui/UiDefFile.h"
#include "ui/UiPictureFile.h"

TEST(HostileDefinition, DefinitionsAndPicturesThatAreNoFilesAreRefusedAndNamed)
{
    for (const HostileFile kind : AllHostileFiles()) {
        SCOPED_TRACE(HostileFileName(kind));
        TempDir dir;
        const std::string def = dir.File("ui.def");
        const std::string picture = dir.File("BG_MAIN.bmp");
        ASSERT_TRUE(PlantHostileFile(def, kind));
        ASSERT_TRUE(PlantHostileFile(picture, kind));
        const auto start = std::chrono::steady_clock::now();
        UiDefFile file;
        EXPECT_FALSE(file.Load(def));
        EXPECT_EQ("the definition file " + def + " is not read: not a regular file",
                  file.Problem());
        UiPicture out;
        EXPECT_EQ(ERR_OPEN, UiLoadPicture(picture, &out));
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    }
    TempDir dir;
    UiDefFile file;
    EXPECT_FALSE(file.Load(dir.File("none.def")));
    EXPECT_EQ("the definition file " + dir.File("none.def") + " is missing", file.Problem());
    EXPECT_TRUE(file.Load(dir.Write("ui.def", "[GENERAL]\nversion=1\n")));
    EXPECT_EQ("", file.Problem());
    EXPECT_EQ("1", file.Get("GENERAL", "version"));
}
