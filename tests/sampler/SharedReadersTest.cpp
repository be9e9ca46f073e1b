#include <gtest/gtest.h>

#include <limits>

#include "plugins/readers/SampleReaders.h"
#include "tests/sampler/SamplerTestUtil.h"

using namespace samplertest;

// Float WAV data becomes 16-bit: in range as v * 32767 + 0.5 truncated, beyond full scale
// clipped (never wrapped), NaN and infinities safe.
TEST(SharedReaders, FloatWavClipsBeyondFullScale)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<uint8_t> file = MakeWav(
        3, 1, 32,
        Float32Bytes({0.5f, -0.5f, 1.0f, -1.0f, 1.0001f, 2.0f, -3.0f, 1e30f, -1e30f, nan, inf, -inf}));
    PcmLayout layout;
    ASSERT_TRUE(ParseWavLayout(file.data(), file.size(), layout));
    std::vector<int16_t> out;
    DecodePcm16(file.data(), layout, out);
    std::vector<int16_t> expect = {16384,  -16383, 32767,  -32766, 32767, 32767,
                                   -32768, 32767,  -32768, 0,      32767, -32768};
    EXPECT_EQ(out, expect);
}
