// The editor frame's header: button zones, previous and next bounds, the rename text.
#include "host/engine/PluginFrame.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

TEST(PluginFrame, ZonesBoundsAndRename)
{
    struct Row {
        int x, y, zone;
    } rows[] = {{62, 10, kFrameMenu}, {63, 10, kFramePrevious}, {95, 10, kFramePrevious}, {96, 10, kFrameName},
                {265, 10, kFrameName}, {266, 10, kFrameNext},   {305, 10, kFrameNext},      {10, 27, kFrameNone},
                {306, 10, kFrameNone}};
    for (const Row& r : rows)
        EXPECT_EQ(FrameHeaderZone(r.x, r.y), r.zone) << r.x << "," << r.y;

    struct Step {
        int current, delta, count, result;
    } steps[] = {{0, -1, 3, -1}, {1, -1, 3, 0},       {2, 1, 3, -1},       {1, 1, 3, 2},
                 {0, 1, 1, -1},  {0, -1, 1, -1},      {0, 1, 0, -1},       {5, -1, 3, -1},
                 {-7, 1, 3, -1}, {INT_MAX, 1, 3, -1}, {INT_MIN, -1, 3, -1}};
    for (const Step& r : steps)
        EXPECT_EQ(FrameStepProgram(r.current, r.delta, r.count), r.result) << r.current << " " << r.delta;
}

TEST(PluginFrame, RenameCutsTo23AndSendsOnlyAChange)
{
    const std::string x23(23, 'x'), x24(24, 'x'), x600(600, 'x');
    struct Row {
        const char* current;
        const char* entered;
        bool send;
        std::string out;
    } rows[] = {
        {"Init", "Init", false, "Init"},
        {"Init", "Bass 2", true, "Bass 2"},
        {"Init", "", true, ""},
        {"", nullptr, false, ""},
        {"Init", x23.c_str(), true, x23},
        {"Init", x24.c_str(), true, x23},
        {"Init", x600.c_str(), true, x23},
        {x23.c_str(), x600.c_str(), false, x23}, // equal to the current name after the cut
    };
    for (const Row& r : rows) {
        char out[300] = "stale";
        EXPECT_EQ(FrameRenameText(r.current, r.entered, out, sizeof out), r.send) << r.out;
        EXPECT_EQ(std::string(out), r.out);
    }
    // The host keeps what it sent: renaming in place into the current name's buffer still sees the change.
    char name[300] = "Init";
    EXPECT_TRUE(FrameRenameText(name, x600.c_str(), name, sizeof name));
    EXPECT_EQ(std::string(name), x23);
    EXPECT_FALSE(FrameRenameText(name, x600.c_str(), name, sizeof name));
    // A small out buffer is never overrun.
    char small[8];
    EXPECT_TRUE(FrameRenameText("Init", x600.c_str(), small, sizeof small));
    EXPECT_EQ(std::string(small), std::string(7, 'x'));
}
