#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "plugins/sampler/SamplerFiles.h"
#include "tests/sampler/SamplerTestUtil.h"

using namespace sampler;
using namespace samplertest;

namespace {

uint32_t Le32(const uint8_t* p)
{
    return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24;
}
uint16_t Le16(const uint8_t* p)
{
    return (uint16_t)(p[0] | p[1] << 8);
}

struct Wav {
    int channels = 0;
    uint32_t rate = 0;
    std::vector<int16_t> samples;
};

// Checks the whole layout of a written file and returns its samples.
Wav ParseRendered(const std::vector<uint8_t>& b)
{
    Wav w;
    EXPECT_GE(b.size(), 46u);
    if (b.size() < 46)
        return w;
    EXPECT_EQ(std::memcmp(b.data(), "RIFF", 4), 0);
    EXPECT_EQ(Le32(&b[4]), b.size() - 8);
    EXPECT_EQ(std::memcmp(&b[8], "WAVEfmt ", 8), 0);
    EXPECT_EQ(Le32(&b[16]), 18u);
    EXPECT_EQ(Le16(&b[20]), 1);
    w.channels = Le16(&b[22]);
    w.rate = Le32(&b[24]);
    EXPECT_EQ(Le32(&b[28]), w.rate * 2 * w.channels);
    EXPECT_EQ(Le16(&b[32]), 2 * w.channels);
    EXPECT_EQ(Le16(&b[34]), 16);
    EXPECT_EQ(Le16(&b[36]), 0);
    EXPECT_EQ(std::memcmp(&b[38], "data", 4), 0);
    uint32_t bytes = Le32(&b[42]);
    EXPECT_EQ(bytes, b.size() - 46);
    for (uint32_t i = 0; i + 1 < bytes && 46 + i + 1 < b.size(); i += 2)
        w.samples.push_back((int16_t)Le16(&b[46 + i]));
    return w;
}

struct Rig {
    FakeHost host;
    SamplerEngine e{"", &host};
    Rig()
    {
        host.files["ramp.wav"] = MakeWav16(Ramp(4000, 8), 1);
        std::vector<int16_t> st(2 * 1000);
        for (int i = 0; i < 1000; ++i) {
            st[2 * i] = (int16_t)(10 * i);
            st[2 * i + 1] = (int16_t)(-10 * i);
        }
        host.files["st.wav"] = MakeWav16(st, 2);
        LoadInto(e, 0, "ramp.wav");
        e.SetParameter(kLevel, 0.7686218f);
    }
};

std::string TempDir()
{
    auto dir = std::filesystem::temp_directory_path() /
               ("kova-sampler-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    std::filesystem::create_directories(dir);
    return dir.string();
}

} // namespace

TEST(SamplerRender, RangeDirectionAndSamples)
{
    Rig r;
    r.e.SetParameter(kWaveBegin, 0.25f);
    r.e.SetParameter(kWaveEnd, 0.75f);
    r.e.SetParameter(kRelease, 0.0f);
    std::vector<uint8_t> image;
    ASSERT_TRUE(r.e.RenderSlotWavImage(0, image));
    Wav w = ParseRendered(image);
    EXPECT_EQ(w.channels, 1);
    EXPECT_EQ(w.rate, 44100u);
    EXPECT_LE(w.samples.size(), 2000u);
    EXPECT_GE(w.samples.size(), 1990u);
    // Forward from frame 1000: output n is source frame 1001 + n (level 1, no envelope).
    for (int n = 0; n < 100; ++n)
        ASSERT_NEAR(w.samples[n], 8 * (1001 + n), 1) << n;

    // Reverse: from the range end down to the begin.
    r.e.SetParameter(kReverse, 1.0f);
    ASSERT_TRUE(r.e.RenderSlotWavImage(0, image));
    w = ParseRendered(image);
    EXPECT_LE(w.samples.size(), 2000u);
    EXPECT_EQ(w.samples[0], 0); // position 2999 = end - 1: no frame after it in range
    EXPECT_NEAR(w.samples[1], 8 * 2998, 1);
    EXPECT_NEAR(w.samples[500], 8 * 2499, 1);
    EXPECT_NEAR(w.samples.back(), 8 * 1000, 1);

    // EnvLevel with the release point 10 ms before the range end.
    r.e.SetParameter(kReverse, 0.0f);
    r.e.SetParameter(kEnvLevel, 1.0f);
    ASSERT_TRUE(r.e.RenderSlotWavImage(0, image));
    w = ParseRendered(image);
    ASSERT_GE(w.samples.size(), 1990u);
    EXPECT_LT(w.samples[10], 8 * 1011 * 0.2);             // attack still rising
    EXPECT_NEAR(w.samples[1000], 8 * 2001, 2);            // sustain 1
    EXPECT_LT(std::abs(w.samples[1995]), 8 * 2996 / 100); // released

    // Stereo keeps both channels; an empty range renders nothing.
    r.e.SetParameter(kEnvLevel, 0.0f);
    LoadInto(r.e, 0, "st.wav");
    ASSERT_TRUE(r.e.RenderSlotWavImage(0, image));
    w = ParseRendered(image);
    EXPECT_EQ(w.channels, 2);
    EXPECT_NEAR(w.samples[0], 10, 1);
    EXPECT_NEAR(w.samples[1], -10, 1);
    r.e.SetParameter(kWaveEnd, 0.0f);
    EXPECT_FALSE(r.e.RenderSlotWavImage(0, image));
    EXPECT_EQ(r.e.RenderSlotToWav(0, (TempDir() + "/empty.wav").c_str()), -1);
    EXPECT_FALSE(std::filesystem::exists(TempDir() + "/empty.wav"));
    EXPECT_FALSE(r.e.RenderSlotWavImage(16, image));
}

TEST(SamplerRender, WritesSafely)
{
    Rig r;
    r.e.SetParameter(kWaveEnd, 0.01f);
    std::string dir = TempDir();
    std::string path = dir + "/slot.wav";
    ASSERT_EQ(r.e.RenderSlotToWav(0, path.c_str()), 0);
    std::vector<uint8_t> written;
    ASSERT_TRUE(ReadFileBytes(path.c_str(), written));
    Wav w = ParseRendered(written);
    EXPECT_EQ(w.samples.size(), 39u); // 40 frames: positions 1..39 (39, at end - 1, silent)

    // Rendered again over it: replaced whole; no temporary file stays behind.
    r.e.SetParameter(kWaveEnd, 0.02f);
    ASSERT_EQ(r.e.RenderSlotToWav(0, path.c_str()), 0);
    ASSERT_TRUE(ReadFileBytes(path.c_str(), written));
    EXPECT_EQ(ParseRendered(written).samples.size(), 79u);
    int files = 0;
    for (auto& entry : std::filesystem::directory_iterator(dir))
        files += entry.is_regular_file();
    EXPECT_EQ(files, 1);

    // A folder that does not exist: -1, nothing written.
    EXPECT_EQ(r.e.RenderSlotToWav(0, (dir + "/nowhere/slot.wav").c_str()), -1);
    // A target that cannot be replaced (a folder): -1, the target untouched, no temporary left.
    std::filesystem::create_directories(dir + "/busy.wav");
    EXPECT_EQ(r.e.RenderSlotToWav(0, (dir + "/busy.wav").c_str()), -1);
    EXPECT_TRUE(std::filesystem::is_directory(dir + "/busy.wav"));
    EXPECT_FALSE(std::filesystem::exists(dir + "/busy.wav.kovatmp"));
    std::filesystem::remove_all(dir);
}
