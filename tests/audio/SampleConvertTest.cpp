/*
 * Checks the conversion of float samples into the integer and float layouts a device may ask for,
 * and the answers given to driver messages. The converters write raw bytes, which Read turns back
 * into signed numbers, so one table of expected values serves both byte orders. Inputs were picked
 * to expose rounding, sign handling, clamping and byte order. The float comparisons copy memory
 * directly and so rely on a little-endian host.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

#include "host/engine/SampleConvert.h"
#include "sdk/asio/AsioTypes.h"

namespace {

int32_t Read(const uint8_t* p, int bytes, bool bigEndian)
{
    uint32_t v = 0;
    // Collects bytes from the least significant up; in big-endian data that one is stored last.
    for (int i = 0; i < bytes; ++i)
        v |= (uint32_t)p[bigEndian ? bytes - 1 - i : i] << (8 * i);
    // Words shorter than 32 bits need their sign extended: bytes 00 C0 read as 0xC000 and become
    // 0xFFFFC000, which is -16384. Four-byte words are left out because shifting by 32 is
    // undefined.
    if (bytes < 4 && (v & (1u << (8 * bytes - 1))))
        v |= ~0u << (8 * bytes);
    return (int32_t)v;
}

} // namespace

TEST(SampleConvert, Int16OfFullScaleAndZero)
{
    const float in[] = {1.0f, -1.0f, 0.0f, 0.5f, -0.5f};
    uint8_t out[10];
    // The expected values fit x * 32767.5 - 0.5 cut toward zero: 1.0 gives 32767, -1.0 gives
    // -32768, and 0.0 gives -0.5, which becomes 0.
    ConvertFloatToInt16(in, out, 5);
    EXPECT_EQ(Read(out, 2, false), 32767);
    EXPECT_EQ(Read(out + 2, 2, false), -32768);
    EXPECT_EQ(Read(out + 4, 2, false), 0);
    EXPECT_EQ(Read(out + 6, 2, false), 16383); // trunc(16383.25)
    EXPECT_EQ(Read(out + 8, 2, false), -16384); // trunc(-16384.25)
}

TEST(SampleConvert, WaveOutClampsBeforeConverting)
{
    EXPECT_EQ(ClampedToInt16(1.5f), 32767);
    EXPECT_EQ(ClampedToInt16(1.0f), 32767);
    EXPECT_EQ(ClampedToInt16(-1.0f), -32768);
    EXPECT_EQ(ClampedToInt16(-7.0f), -32768);
    EXPECT_EQ(ClampedToInt16(0.0f), 0);
    // NaN compares false with everything, so plain range checks could let it through; the result
    // here is the lower limit.
    EXPECT_EQ(ClampedToInt16(std::numeric_limits<float>::quiet_NaN()), -32768);

    // The third pair lies outside the range and must stop at 32767 and -32768 instead of wrapping.
    const float left[] = {1.0f, 0.0f, 1.5f};
    const float right[] = {-1.0f, 0.5f, -2.0f};
    int16_t out[6];
    InterleaveClampedInt16(left, right, out, 3);
    const int16_t expect[] = {32767, -32768, 0, 16383, 32767, -32768};
    EXPECT_EQ(std::memcmp(out, expect, sizeof expect), 0);
}

// Every sample type of the device table: its bytes for 0.5 and -0.25.
TEST(SampleConvert, EveryAsioSampleType)
{
    struct Case {
        int32_t type;
        int bytes;
        bool bigEndian;
        int32_t half, minusQuarter; // integer types
    };
    // The full 32-bit types hold the 24-bit value times 256, with the low byte zero. The types
    // with a smaller width keep it at the low end of the word: 20 bits is the 24-bit value shifted
    // right by 4, 18 bits by 6, so 4194303 becomes 262143 and 65535.
    const Case cases[] = {
        {ASIOSTInt16LSB, 2, false, 16383, -8192},
        {ASIOSTInt16MSB, 2, true, 16383, -8192},
        {ASIOSTInt24LSB, 3, false, 4194303, -2097152},
        {ASIOSTInt24MSB, 3, true, 4194303, -2097152},
        {ASIOSTInt32LSB, 4, false, 4194303 * 256, -2097152 * 256},
        {ASIOSTInt32MSB, 4, true, 4194303 * 256, -2097152 * 256},
        {ASIOSTInt32LSB24, 4, false, 4194303, -2097152},
        {ASIOSTInt32MSB24, 4, true, 4194303, -2097152},
        {ASIOSTInt32LSB20, 4, false, 4194303 >> 4, -2097152 >> 4},
        {ASIOSTInt32MSB20, 4, true, 4194303 >> 4, -2097152 >> 4},
        {ASIOSTInt32LSB18, 4, false, 4194303 >> 6, -2097152 >> 6},
        {ASIOSTInt32MSB18, 4, true, 4194303 >> 6, -2097152 >> 6},
        {ASIOSTInt32LSB16, 4, false, 16383, -8192},
        {ASIOSTInt32MSB16, 4, true, 16383, -8192},
    };
    const float in[] = {0.5f, -0.25f};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // Stops the test on a mismatch, because the size also locates the second sample below.
        ASSERT_EQ(AsioSampleBytes(c.type), c.bytes);
        uint8_t out[16] = {};
        ASSERT_TRUE(ConvertForAsioType(c.type, in, out, 2));
        EXPECT_EQ(Read(out, c.bytes, c.bigEndian), c.half);
        EXPECT_EQ(Read(out + c.bytes, c.bytes, c.bigEndian), c.minusQuarter);
    }

    uint8_t out[16];
    ASSERT_TRUE(ConvertForAsioType(ASIOSTFloat32LSB, in, out, 2));
    EXPECT_EQ(std::memcmp(out, in, 8), 0);
    ASSERT_TRUE(ConvertForAsioType(ASIOSTFloat32MSB, in, out, 2));
    uint8_t expect[4];
    std::memcpy(expect, &in[0], 4);
    // The big-endian float is the host's four bytes in reverse.
    EXPECT_TRUE(out[0] == expect[3] && out[1] == expect[2] && out[2] == expect[1] && out[3] == expect[0]);
    ASSERT_TRUE(ConvertForAsioType(ASIOSTFloat64LSB, in, out, 2));
    double d[2];
    std::memcpy(d, out, 16);
    EXPECT_EQ(d[0], 0.5);
    EXPECT_EQ(d[1], -0.25);
    ASSERT_TRUE(ConvertForAsioType(ASIOSTFloat64MSB, in, out, 2));
    // Swapping back restores the host's byte order, so the value can be compared as a double.
    SwapBuffer64(out, 2);
    std::memcpy(d, out, 16);
    EXPECT_EQ(d[0], 0.5);

    // Types without a conversion write nothing.
    for (int32_t type : {5, 7, 12, 21, 23, 28, 32, -1}) {
        uint8_t untouched[16];
        // The fill pattern makes a write to the first byte visible.
        std::memset(untouched, 0xAB, sizeof untouched);
        EXPECT_FALSE(ConvertForAsioType(type, in, untouched, 2));
        EXPECT_EQ(untouched[0], 0xAB);
        EXPECT_EQ(AsioSampleBytes(type), 0);
    }
}

TEST(SampleConvert, Int32OfFullScaleNegativeHasNoOverflow)
{
    const float in[] = {-1.0f, 1.0f, 4.0f, -4.0f};
    uint8_t out[16];
    // A width of 32 takes the 24-bit result shifted left by 8, so positive full scale ends in a
    // zero byte. The inputs 4.0 and -4.0 just have to pass through the conversion; their results
    // aren't compared.
    ConvertFloatToInt32(in, out, 4, 32);
    EXPECT_EQ(Read(out, 4, false), INT32_MIN);     // -8388608.5 -> -8388608, << 8
    EXPECT_EQ(Read(out + 4, 4, false), 0x7FFFFF00); // 8388607 << 8
    // Beyond full scale the value wraps like the device's word does; nothing undefined happens.
    ConvertFloatToInt32(in, out, 4, 16);
    EXPECT_EQ(Read(out, 4, false), -32768);
}

TEST(SampleConvert, SwapBuffer24ExchangesFirstAndLast)
{
    // The middle byte of a sample stays in place, and the second sample shows that the step is
    // three bytes.
    uint8_t b[6] = {1, 2, 3, 4, 5, 6};
    SwapBuffer24(b, 2);
    const uint8_t expect[6] = {3, 2, 1, 6, 5, 4};
    EXPECT_EQ(std::memcmp(b, expect, 6), 0);
}

TEST(SampleConvert, AsioMessages)
{
    for (int32_t asked : {2, 3, 5, 6, 7, 8, 10})
        EXPECT_EQ(AsioMessageAnswer(kAsioSelectorSupported, asked), 1) << asked;
    for (int32_t asked : {1, 4, 9, 15})
        EXPECT_EQ(AsioMessageAnswer(kAsioSelectorSupported, asked), 0) << asked;
    EXPECT_EQ(AsioMessageAnswer(kAsioEngineVersion, 0), 2);
    // The casts give the list a single element type, which the loop over braces needs.
    for (int32_t sel : {(int32_t)kAsioResetRequest, (int32_t)kAsioResyncRequest, (int32_t)kAsioLatenciesChanged, (int32_t)kAsioSupportsTimeInfo})
        EXPECT_EQ(AsioMessageAnswer(sel, 0), 1);
    // An unknown selector such as 99 gets 0, the same answer as a request that isn't supported.
    for (int32_t sel : {(int32_t)kAsioBufferSizeChange, (int32_t)kAsioSupportsTimeCode, (int32_t)kAsioOverload, 99})
        EXPECT_EQ(AsioMessageAnswer(sel, 0), 0);
}
