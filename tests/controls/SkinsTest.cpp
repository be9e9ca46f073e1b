// The generated skins: every bitmap the controls load exists at the size and frame layout the
// controls expect, and keyed art uses pure red only where it is transparent.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Bmp {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb; // top row first
};

bool ReadBmp(const std::string& path, Bmp* out)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    std::uint8_t h[54];
    bool ok = std::fread(h, 1, 54, f) == 54 && h[0] == 'B' && h[1] == 'M' && h[28] == 24;
    auto get32 = [&](int at) {
        return (std::uint32_t)h[at] | h[at + 1] << 8 | h[at + 2] << 16 | (std::uint32_t)h[at + 3] << 24;
    };
    if (ok) {
        out->width = (int)get32(18);
        out->height = (int)get32(22);
        ok = out->width > 0 && out->height > 0 && out->width < 4096 && out->height < 4096;
    }
    if (ok) {
        int stride = (out->width * 3 + 3) & ~3;
        std::vector<std::uint8_t> row((size_t)stride);
        out->rgb.assign((size_t)out->width * out->height * 3, 0);
        std::fseek(f, (long)get32(10), SEEK_SET);
        for (int y = out->height - 1; y >= 0 && ok; --y) {
            ok = std::fread(row.data(), 1, row.size(), f) == row.size();
            for (int x = 0; x < out->width && ok; ++x)
                for (int c = 0; c < 3; ++c)
                    out->rgb[((size_t)y * out->width + x) * 3 + c] = row[(size_t)x * 3 + 2 - c];
        }
    }
    std::fclose(f);
    return ok;
}

struct Expected {
    int id, width, height;
    bool keyed;
};

TEST(Skins, EveryBitmapHasTheSizeAndFramesItsControlNeeds)
{
    const Expected table[] = {
        // Scroll bars: sizes as the scroll bar reads its tiles.
        {174, 120, 18, false},
        {175, 80, 18, false},
        {176, 18, 120, false},
        {177, 18, 80, false},
        // Fader caps (three slices with 4-pixel caps) and knobs (caption and value bands around the dial).
        {132, 12, 15, true},
        {219, 12, 15, true},
        {276, 12, 15, true},
        {356, 12, 15, true},
        {201, 40, 54, true},
        {354, 40, 54, true},
        // Four switch frames side by side, each the size of its control (the flags fill theirs).
        {293, 208, 22, true},
        {294, 208, 22, true},
        {305, 208, 22, true},
        {250, 208, 22, true},
        {249, 208, 22, true},
        {247, 208, 22, true},
        {385, 128, 22, true},
        {358, 228, 22, true},
        {318, 604, 22, true},
        {357, 100, 22, true},
        {355, 100, 22, true},
        {246, 160, 22, true},
        {353, 256, 22, true},
        {202, 160, 40, true},
        {203, 160, 22, true},
        {348, 160, 22, true},
        {245, 160, 22, true},
        {140, 420, 22, true},
        {312, 320, 22, true},
        {228, 320, 22, true},
        {296, 340, 27, true},
        {386, 340, 27, true},
        {298, 208, 25, true},
        {299, 208, 25, true},
        {300, 208, 25, true},
        {301, 208, 25, true},
        {345, 80, 14, false},
        {346, 80, 14, false},
        {302, 208, 22, true},
        {303, 208, 22, true},
        {269, 64, 26, true},
        {290, 64, 26, true},
        {289, 64, 26, true},
        {395, 416, 22, true},
        {241, 208, 22, true},
        {242, 208, 22, true},
        {396, 208, 22, true},
        // Effect slots: off, on, empty and a fourth frame.
        {388, 256, 26, true},
        {389, 256, 22, true},
    };
    for (const Expected& e : table) {
        Bmp bmp;
        ASSERT_TRUE(ReadBmp(std::string(KOVA_SKIN_DIR) + "/" + std::to_string(e.id) + ".bmp", &bmp)) << e.id;
        EXPECT_EQ(bmp.width, e.width) << e.id;
        EXPECT_EQ(bmp.height, e.height) << e.id;
        int key = 0, nearKey = 0;
        for (size_t i = 0; i < bmp.rgb.size(); i += 3) {
            int r = bmp.rgb[i], g = bmp.rgb[i + 1], b = bmp.rgb[i + 2];
            if (r == 255 && g == 0 && b == 0)
                ++key;
            else if (r > 200 && g < 40 && b < 40)
                ++nearKey; // would show as a red fringe
        }
        if (e.keyed)
            EXPECT_GT(key, 0) << e.id << " leaves nothing out";
        else
            EXPECT_EQ(key, 0) << e.id;
        EXPECT_EQ(nearKey, 0) << e.id;
    }
}

TEST(Skins, SwitchFramesDifferBetweenOffAndOn)
{
    for (int id : {293, 294, 250, 202, 348, 389}) {
        Bmp bmp;
        ASSERT_TRUE(ReadBmp(std::string(KOVA_SKIN_DIR) + "/" + std::to_string(id) + ".bmp", &bmp));
        int fw = bmp.width / 4;
        int onFrame = id == 389 ? 1 : 2;
        long diff = 0;
        for (int y = 0; y < bmp.height; ++y)
            for (int x = 0; x < fw; ++x)
                for (int c = 0; c < 3; ++c) {
                    int a = bmp.rgb[((size_t)y * bmp.width + x) * 3 + c];
                    int b = bmp.rgb[((size_t)y * bmp.width + onFrame * fw + x) * 3 + c];
                    diff += a > b ? a - b : b - a;
                }
        // On average the on frame differs clearly from the off frame.
        EXPECT_GT(diff / (fw * bmp.height), 20) << id;
    }
}

} // namespace
