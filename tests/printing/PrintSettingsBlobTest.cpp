// Print settings flattened with their printer record and read back: the same values with
// records of their own, and every cut or altered block refused without touching the output.
#include <gtest/gtest.h>

#include <cstring>

#include "common/Result.h"
#include "printing/PrintSettingsBlob.h"

namespace
{

// Builds print settings in memory, flattens them to bytes and reads them back. Sample makes the
// nested records on the heap, and each test hands its settings to FreePrintSettings once done. The
// first test walks three nestings, from no printer record to one holding a device mode, and
// compares field by field. The second damages one good block in several ways and reads each result
// into the same output, whose state is checked only at the end.
PrintSettings Sample(bool withInfo, bool withDevMode)
{
    PrintSettings s;
    s.fromPage = 2;
    s.toPage = 5;
    s.copies = 3;
    if (withInfo) {
        s.printerInfo = new PrinterInfo();
        std::strcpy(s.printerInfo->deviceName, "Photo Printer");
        std::strcpy(s.printerInfo->driverName, "VARNO PX");
        s.printerInfo->copies = 3;
        if (withDevMode) {
            s.printerInfo->devMode = new PrinterDevMode();
            s.printerInfo->devMode->orientation = 2;
            s.printerInfo->devMode->driverExtra = 4;
            // Index 3 is the last of four bytes, so a copy that stops one byte early loses this
            // value.
            s.printerInfo->devMode->driverData[3] = 0x5A;
            s.printerInfo->devModeSize = sizeof(PrinterDevMode);
        }
    }
    return s;
}

} // namespace

TEST(PrintSettingsBlob, RoundTripGivesTheValuesWithOwnRecords)
{
    struct Case {
        bool info, devMode;
    } cases[] = {{false, false}, {true, false}, {true, true}};
    for (const Case& c : cases) {
        PrintSettings s = Sample(c.info, c.devMode);
        std::vector<uint8_t> blob;
        ASSERT_EQ(FlattenPrintSettings(s, &blob), 0);
        PrintSettings back;
        ASSERT_EQ(ReadFlatPrintSettings(blob.data(), blob.size(), &back), 0);
        EXPECT_EQ(back.fromPage, 2);
        EXPECT_EQ(back.toPage, 5);
        EXPECT_EQ(back.copies, 3);
        // Asserted, not just expected, because the checks below follow the pointer.
        ASSERT_EQ(back.printerInfo != nullptr, c.info);
        if (c.info) {
            // A shared record would belong to both settings, and the two frees below would each
            // reach it.
            EXPECT_NE(back.printerInfo, s.printerInfo);
            EXPECT_STREQ(back.printerInfo->deviceName, "Photo Printer");
            EXPECT_STREQ(back.printerInfo->driverName, "VARNO PX");
            ASSERT_EQ(back.printerInfo->devMode != nullptr, c.devMode);
            if (c.devMode) {
                EXPECT_NE(back.printerInfo->devMode, s.printerInfo->devMode);
                EXPECT_EQ(back.printerInfo->devMode->orientation, 2);
                EXPECT_EQ(back.printerInfo->devMode->driverData[3], 0x5A);
                EXPECT_EQ(back.printerInfo->devModeSize, sizeof(PrinterDevMode));
            }
        }
        FreePrintSettings(&back);
        FreePrintSettings(&s);
    }
}

TEST(PrintSettingsBlob, CutOrAlteredBlocksAreRefused)
{
    PrintSettings s = Sample(true, true);
    std::vector<uint8_t> blob;
    ASSERT_EQ(FlattenPrintSettings(s, &blob), 0);
    PrintSettings out;
    // Sample sets copies to 3, so 77 still standing at the end shows that no refused read stored
    // its value.
    out.copies = 77;
    // Tries each proper prefix, the empty one included; the full length is left out because that
    // block is valid.
    for (size_t n = 0; n < blob.size(); ++n)
        ASSERT_EQ(ReadFlatPrintSettings(blob.data(), n, &out), ERR_BADFILE) << n;
    std::vector<uint8_t> longer = blob;
    longer.push_back(0);
    EXPECT_EQ(ReadFlatPrintSettings(longer.data(), longer.size(), &out), ERR_BADFILE);
    struct Alter {
        size_t at;
        uint8_t value;
    } alters[] = {{0, 0}, {4, 1}, {8, 3}, {12, 9}};
    for (const Alter& a : alters) {
        std::vector<uint8_t> bad = blob;
        // A value of 0 stands for flipping all eight bits, since XOR with 0 would leave the block
        // intact and readable. Otherwise only the given bits flip: {8, 3} inverts the two lowest
        // bits of byte 8.
        bad[a.at] ^= a.value == 0 ? 0xFF : a.value;
        EXPECT_EQ(ReadFlatPrintSettings(bad.data(), bad.size(), &out), ERR_BADFILE) << a.at;
    }
    EXPECT_EQ(ReadFlatPrintSettings(nullptr, 16, &out), ERR_BADFILE);
    EXPECT_EQ(out.copies, 77);
    EXPECT_EQ(out.printerInfo, nullptr);
    FreePrintSettings(&s);
}
