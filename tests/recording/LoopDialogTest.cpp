// What the loop creator dialog lets through, and which web addresses the encoder page may have.
#include <gtest/gtest.h>

#include <cstring>

#include "host/engine/Lame.h"
#include "host/engine/LoopCreatorDialog.h"

// Typed text goes through ValidateLoopCreatorFields, where a null return means accepted. Programs
// typed as 1 to 8 come back as 0 to 7, while loops keep their number 1 to 16 and "ALL" becomes 0,
// so "8" / "16" gives 7 and 16.
TEST(LoopCreatorDialog, FieldsAreCheckedBeforeTheDialogCloses)
{
    struct Case {
        const char* program;
        const char* loop;
        bool ok;
        // Compared only for accepted rows; the zeros in refused rows are fillers.
        int32_t programIndex, loopNumber;
    };
    const Case cases[] = {
        {"1", "ALL", true, 0, 0},   {"8", "16", true, 7, 16},  {" 3 ", " 5", true, 2, 5},
        {"0", "ALL", false, 0, 0},  {"9", "1", false, 0, 0},   {"-1", "1", false, 0, 0},
        {"1", "0", false, 0, 0},    {"1", "17", false, 0, 0},  {"1", "-2", false, 0, 0},
        {"1", "all", false, 0, 0},  {"x", "1", false, 0, 0},   {"", "1", false, 0, 0},
        {"1", "99999999999", false, 0, 0},
    };
    for (const Case& c : cases) {
        LoopCreatorFields f = {};
        std::strcpy(f.bankPath, "C:\\Loops\\Kit.fxb");
        std::strcpy(f.program, c.program);
        std::strcpy(f.loop, c.loop);
        std::strcpy(f.mp3Offset, "13500");
        std::strcpy(f.mp3Correction, "1150");
        LoopCreatorValues v;
        const char* problem = ValidateLoopCreatorFields(f, &v);
        EXPECT_EQ(problem == nullptr, c.ok) << c.program << " / " << c.loop;
        // v starts uninitialised, so it is read only after the check has accepted the fields.
        if (c.ok && !problem) {
            EXPECT_EQ(v.program, c.programIndex);
            EXPECT_EQ(v.loop, c.loopNumber);
            EXPECT_EQ(v.mp3Offset, 13500);
        }
    }
    LoopCreatorFields f = {};
    std::strcpy(f.program, "1");
    std::strcpy(f.loop, "ALL");
    std::strcpy(f.mp3Offset, "1");
    std::strcpy(f.mp3Correction, "1");
    // The other fields are filled, which leaves the empty bankPath from the zeroed struct as the
    // one under test.
    EXPECT_NE(ValidateLoopCreatorFields(f, nullptr), nullptr); // no bank path
}

TEST(EncoderPage, OnlyWebAddressesOpen)
{
    EXPECT_TRUE(IsHttpAddress("https://lame.sourceforge.io/"));
    EXPECT_TRUE(IsHttpAddress("http://example.org"));
    EXPECT_TRUE(IsHttpAddress(kDefaultEncoderPage));
    // The scheme must be lower case, start at the first character and have something after it.
    for (const char* bad : {"", "https://", "C:\\Windows\\system32\\cmd.exe", "file:///c:/x", "HTTPS://x",
                            "javascript:alert(1)", " https://x"})
        EXPECT_FALSE(IsHttpAddress(bad)) << bad;
    EXPECT_FALSE(IsHttpAddress(nullptr));
}
