/*
 * Checks the byte layout of the sampler's saved state and what loading it does to an engine. A
 * preset is 16 slot records of 328 bytes, 5248 in all. A bank is 64 bytes of live root keys and
 * eight programs of 5272 bytes, each a 24-byte name followed by 16 such records, 42240 in all. The
 * tests save from one engine, load into another and compare bytes, then repeat with the older,
 * shorter sizes and with damaged data.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "tests/sampler/SamplerTestUtil.h"

using namespace sampler;
using namespace samplertest;

namespace {

// The bytes are copied out at once, so a test can hold a preset and a bank side by side and
// compare them after further calls.
std::vector<uint8_t> Chunk(SamplerEngine& e, bool preset)
{
    void* data = nullptr;
    int32_t size = e.GetChunk(&data, preset);
    const uint8_t* b = static_cast<const uint8_t*>(data);
    return std::vector<uint8_t>(b, b + size);
}

// `host` is declared before `e` because the engine is given its address: it is built first and
// destroyed last. The files exist only in this fake host's memory.
struct Rig {
    FakeHost host;
    SamplerEngine e{"", &host};
    Rig()
    {
        host.files["a.wav"] = MakeWav16(Ramp(100), 1);
        host.files["b.wav"] = MakeWav16(Ramp(400), 2);
        host.files["c.wav"] = MakeWav16(Ramp(300), 1);
    }
};

} // namespace

TEST(SamplerChunks, PresetLayoutAndRoundTrip)
{
    Rig r;
    // An engine starts with one slot, so two more make room for the three files.
    r.e.AddSlot();
    r.e.AddSlot();
    LoadInto(r.e, 0, "a.wav", 48.0f);
    LoadInto(r.e, 1, "b.wav", 52.0f);
    LoadInto(r.e, 2, "c.wav", 60.0f);
    // Parameters are numbered slot * 19 + index, so this is Pan of slot 1.
    r.e.SetParameter(19 + kPan, 0.25f);
    r.e.SetParameter(2 * 19 + kReverse, 1.0f);
    std::vector<uint8_t> c = Chunk(r.e, true);
    ASSERT_EQ(c.size(), 5248u);
    EXPECT_STREQ((const char*)c.data(), "a.wav");
    // A record is a 256-byte path, 17 floats from Level on, and the root key: 256 + 17 * 4 = 324.
    EXPECT_EQ(FloatAt(c.data() + 324), 48.0f);                        // root key of slot 0
    EXPECT_EQ(FloatAt(c.data() + 256), r.e.GetSlot(0).Value(kLevel)); // Level first
    EXPECT_EQ(FloatAt(c.data() + 328 + 256 + 4), 0.25f);              // slot 1 Pan
    EXPECT_STREQ((const char*)c.data() + 2 * 328, "c.wav");
    EXPECT_EQ(FloatAt(c.data() + 2 * 328 + 256 + 13 * 4), 1.0f); // slot 2 Reverse

    // Into a fresh engine: the same slots, three in use, byte-identical chunk again.
    Rig s;
    ASSERT_EQ(s.e.SetChunk(c.data(), (int32_t)c.size(), true), 1);
    EXPECT_EQ(s.e.SlotsInUse(), 3);
    // b.wav holds 400 samples in two channels, which makes 200 frames.
    EXPECT_EQ(s.e.GetSlot(1).Length(), 200);
    EXPECT_TRUE(s.e.GetSlot(1).Stereo());
    EXPECT_EQ(s.e.GetSlot(2).Value(kRootKey), 60.0f);
    EXPECT_STREQ(s.e.Program(0).paths[2], "c.wav");
    EXPECT_EQ(Chunk(s.e, true), c);

    // The older 5184-byte preset keeps every root key.
    std::vector<uint8_t> old(5184, 0);
    for (int slot = 0; slot < 16; ++slot) {
        // The older record is the first 324 bytes of the present one and has no root key. Pan is
        // altered as well, to prove that the chunk was really applied while the root keys stayed
        // as they were.
        std::memcpy(&old[slot * 324], &c[slot * 328], 324);
        SetFloatAt(&old[slot * 324 + 256 + 4], 0.75f); // Pan
    }
    ASSERT_EQ(s.e.SetChunk(old.data(), 5184, true), 1);
    EXPECT_EQ(s.e.GetSlot(0).Value(kRootKey), 48.0f);
    EXPECT_EQ(s.e.GetSlot(2).Value(kRootKey), 60.0f);
    EXPECT_EQ(s.e.GetSlot(2).Value(kPan), 0.75f);
}

TEST(SamplerChunks, BankLayoutRoundTripAndOlderSize)
{
    Rig r;
    LoadInto(r.e, 0, "a.wav", 50.0f);
    r.e.SetProgramName("Strings");
    r.e.SetProgram(4);
    r.e.SetParameter(kTune, 0.75f);
    std::vector<uint8_t> c = Chunk(r.e, false);
    ASSERT_EQ(c.size(), 42240u);
    // The head holds the current slots' keys, not program 0's: the 50 set before the program
    // change is found in program 0's own record below.
    EXPECT_EQ(FloatAt(c.data()), 36.0f); // live root keys first (program 4 holds 36)
    EXPECT_STREQ((const char*)c.data() + 64, "Strings");
    EXPECT_STREQ((const char*)c.data() + 64 + 24, "a.wav");
    EXPECT_EQ(FloatAt(c.data() + 64 + 24 + 324), 50.0f);
    // Wave has no float of its own, so a parameter's place is its index less one; Tune is the
    // ninth parameter and sits at 8 * 4.
    EXPECT_EQ(FloatAt(c.data() + 64 + 4 * 5272 + 24 + 256 + 8 * 4), 0.75f); // program 4, slot 0 Tune

    // A bank changes no slot until the program is set again.
    Rig s;
    ASSERT_EQ(s.e.SetChunk(c.data(), (int32_t)c.size(), false), 1);
    EXPECT_TRUE(s.host.reads.empty());
    EXPECT_EQ(s.e.GetSlot(0).Length(), 0);
    EXPECT_EQ(Chunk(s.e, false), c);
    // Setting the program is what reads the file and fills the slot.
    s.e.SetProgram(0);
    EXPECT_EQ(s.e.GetSlot(0).Length(), 100);
    EXPECT_EQ(s.e.GetSlot(0).Value(kRootKey), 50.0f);
    char name[32];
    EXPECT_TRUE(s.e.GetProgramNameIndexed(0, name, sizeof name));
    EXPECT_STREQ(name, "Strings");

    // The older 41728-byte bank: programs 5208 bytes apart, root keys 36 + slot.
    std::vector<uint8_t> old(41728, 0);
    std::memcpy(old.data(), c.data(), 64);
    for (int p = 0; p < 8; ++p) {
        std::memcpy(&old[64 + p * 5208], &c[64 + p * 5272], 24);
        for (int slot = 0; slot < 16; ++slot)
            std::memcpy(&old[64 + p * 5208 + 24 + slot * 324], &c[64 + p * 5272 + 24 + slot * 328], 324);
    }
    ASSERT_EQ(s.e.SetChunk(old.data(), 41728, false), 1);
    for (int p = 0; p < 8; ++p)
        for (int slot = 0; slot < 16; ++slot)
            ASSERT_EQ(s.e.Program(p).rootKeys[slot], 36.0f + slot);
    EXPECT_EQ(s.e.Program(4).values[kTune - 1][0], 0.75f);
    EXPECT_STREQ(s.e.Program(0).paths[0], "a.wav");
}

TEST(SamplerChunks, BadSizesAndValues)
{
    Rig r;
    LoadInto(r.e, 0, "a.wav", 50.0f);
    std::vector<uint8_t> before = Chunk(r.e, true);
    std::vector<uint8_t> bank = Chunk(r.e, false);
    std::vector<uint8_t> junk(44800, 0xFF);
    // The bank sizes are among those refused for a preset, and 5248 among those refused for a
    // bank: the size must fit the kind asked for.
    for (int32_t size : {0, 4, 5247, 5249, 41728, 42240, 44800}) {
        SCOPED_TRACE(size);
        EXPECT_EQ(r.e.SetChunk(junk.data(), size, true), 0);
    }
    for (int32_t size : {0, 5248, 42239, 42241, 44800})
        EXPECT_EQ(r.e.SetChunk(junk.data(), size, false), 0);
    EXPECT_EQ(r.e.SetChunk(nullptr, 5248, true), 0);
    // A refused chunk must leave both the slots and the stored programs untouched.
    EXPECT_EQ(Chunk(r.e, true), before);
    EXPECT_EQ(Chunk(r.e, false), bank);

    // Out-of-range values from a chunk: clamped (NaN takes the default); paths without a
    // terminator are cut to 255 characters.
    std::vector<uint8_t> c = before;
    std::memset(c.data() + 328, 'x', 256);
    SetFloatAt(c.data() + 256 + 16 * 4, 7.0f);                               // WaveEnd
    SetFloatAt(c.data() + 256 + 15 * 4, -3.0f);                              // WaveBegin
    SetFloatAt(c.data() + 256 + 4, std::numeric_limits<float>::quiet_NaN()); // Pan
    // Infinity is not clamped to 127 but falls back to the slot's default of 36, while the finite
    // 500 below is clamped to 127.
    SetFloatAt(c.data() + 324, std::numeric_limits<float>::infinity());      // root key
    SetFloatAt(c.data() + 328 + 324, 500.0f);
    ASSERT_EQ(r.e.SetChunk(c.data(), (int32_t)c.size(), true), 1);
    EXPECT_EQ(r.e.GetSlot(0).Value(kWaveEnd), 1.0f);
    EXPECT_EQ(r.e.GetSlot(0).Value(kWaveBegin), 0.0f);
    EXPECT_EQ(r.e.GetSlot(0).Value(kPan), 0.5f);
    EXPECT_EQ(r.e.GetSlot(0).Value(kRootKey), 36.0f);
    EXPECT_EQ(r.e.GetSlot(1).Value(kRootKey), 127.0f);
    EXPECT_EQ(std::strlen(r.e.GetSlot(1).path), 255u);
    // WaveEnd became 1.0, so the range ends at the last of a.wav's 100 frames.
    EXPECT_EQ(r.e.GetSlot(0).rangeEnd, 100.0f);
    EXPECT_EQ(r.e.SlotsInUse(), 2);
}

TEST(SamplerChunks, PresetWithPathsInFirstThreeSlots)
{
    Rig r;
    std::vector<uint8_t> c = Chunk(r.e, true);
    std::strcpy((char*)c.data(), "a.wav");
    std::strcpy((char*)c.data() + 328, "missing.wav");
    std::strcpy((char*)c.data() + 2 * 328, "c.wav");
    ASSERT_EQ(r.e.SetChunk(c.data(), (int32_t)c.size(), true), 1);
    // A slot whose file cannot be found still counts as in use and keeps its path, so the slots
    // after it hold their places.
    EXPECT_EQ(r.e.SlotsInUse(), 3);
    EXPECT_EQ(r.e.GetSlot(1).Length(), 0); // missing file: no data
    EXPECT_EQ(r.e.GetSlot(2).Length(), 300);
    EXPECT_STREQ(r.e.GetSlot(1).path, "missing.wav");
}
