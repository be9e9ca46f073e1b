// The editor frame's header: button zones, previous and next bounds, the rename text.
#include "host/engine/PluginFrame.h"

#include <gtest/gtest.h>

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

    EXPECT_EQ(FrameStepProgram(0, -1, 3), -1);
    EXPECT_EQ(FrameStepProgram(1, -1, 3), 0);
    EXPECT_EQ(FrameStepProgram(2, 1, 3), -1);
    EXPECT_EQ(FrameStepProgram(1, 1, 3), 2);

    char out[300];
    EXPECT_FALSE(FrameRenameText("Init", "Init", out, sizeof out));
    std::string long600(600, 'x');
    EXPECT_TRUE(FrameRenameText("Init", long600.c_str(), out, sizeof out));
    EXPECT_EQ(std::strlen(out), 23u);
    // A long name equal to the current one after the cut sends nothing again.
    EXPECT_FALSE(FrameRenameText(out, long600.c_str(), out, sizeof out));
}
