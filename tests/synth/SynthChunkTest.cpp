/*
 * Exercises the engine's saved states by writing them, reading them back and feeding in damaged or
 * older ones. A bank is 128 records of 296 bytes, each a 24-byte name and 68 floats, and holds
 * stored values; a preset is just the 68 floats and holds host values. The tests take a bank as
 * bytes, then compare it or patch it at computed offsets before loading it. Each test builds its
 * own rigs, so they share no state.
 */
#include "SynthTestUtil.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace synth;
using namespace synthtest;

namespace {

// Copies the bytes behind the pointer getChunk gives, so a snapshot stays as it was when the
// engine changes later.
std::vector<uint8_t> Bank(SynthEngine& e)
{
    void* data = nullptr;
    int size = e.getChunk(&data, false);
    const uint8_t* p = static_cast<const uint8_t*>(data);
    return std::vector<uint8_t>(p, p + size);
}

// Copying bytes needs no alignment; the caller must keep off + 4 within the vector.
void PutFloat(std::vector<uint8_t>& b, size_t off, float v) { std::memcpy(&b[off], &v, 4); }

} // namespace

TEST(SynthChunks, BankRoundTripsEveryProgram)
{
    Rig a;
    for (int p = 0; p < kNumPrograms; ++p) {
        a->setProgram(p);
        // Spreads values over 0 to 1 so that neighbouring kinds differ: program 5, kind 0 gives
        // 155 % 97 = 58, so 58 / 96, about 0.604.
        for (int k = 0; k < kNumKinds; ++k)
            a->setParameter(k, (float)((p * 31 + k * 17) % 97) / 96.0f);
        char name[32];
        std::snprintf(name, sizeof(name), "Program %d", p);
        a->setProgramName(name);
    }
    auto bytes = Bank(*a.engine);
    ASSERT_EQ(bytes.size(), 37888u);
    // Record layout: name, stored values (routing numbers), MONO.
    float routing;
    std::memcpy(&routing, &bytes[5 * 296 + 24 + 4 * kDco1LfoPulse], 4);
    EXPECT_EQ(routing, a->Program(5).values[kDco1LfoPulse]);
    EXPECT_EQ(std::memcmp(&bytes[5 * 296], "Program 5", 10), 0);

    Rig b;
    EXPECT_EQ(b->setChunk(bytes.data(), (int)bytes.size(), false), 1);
    EXPECT_EQ(Bank(*b.engine), bytes);
    // A bank load leaves the sound until the next program change.
    EXPECT_NE(b->Live(kFilterQ), b->Program(0).values[kFilterQ]);
    b->setProgram(0);
    EXPECT_EQ(b->Live(kFilterQ), b->Program(0).values[kFilterQ]);
}

TEST(SynthChunks, PresetHoldsHostValues)
{
    Rig a;
    a->setParameter(kFilterLfoQ, 2.0f / 3.0f);
    a->setParameter(kFilterFrequency, 0.3f);
    a->setParameter(kMonoMode, 1.0f);
    void* data = nullptr;
    ASSERT_EQ(a->getChunk(&data, true), 272);
    float values[68];
    std::memcpy(values, data, sizeof(values));
    EXPECT_FLOAT_EQ(values[kFilterLfoQ], 2.0f / 3.0f);
    EXPECT_EQ(values[kFilterFrequency], 0.3f);
    EXPECT_EQ(values[kMonoMode], 1.0f);

    Rig b;
    b->setProgram(9);
    EXPECT_EQ(b->setChunk(values, 272, true), 1);
    // A routing is stored as its host value times 3, so 2/3 comes back as 2. Unlike a bank, a
    // preset changes the live sound at once, along with program 9, which was selected before the
    // load.
    EXPECT_EQ(b->Live(kFilterLfoQ), 2.0f);
    EXPECT_EQ(b->Program(9).values[kFilterLfoQ], 2.0f);
    EXPECT_EQ(b->Live(kFilterFrequency), 0.3f);
    EXPECT_EQ(b->getParameter(kMonoMode), 1.0f);
}

TEST(SynthChunks, UnknownSizesAreRefused)
{
    Rig a;
    auto before = Bank(*a.engine);
    // Longer than the largest size tried, so reads would stay inside it even if a size were
    // accepted.
    std::vector<uint8_t> junk(40000, 0xFF);
    for (int size : {0, 271, 273, 296, 37887, 37889, 38399, 38401})
        for (bool preset : {true, false})
            EXPECT_EQ(a->setChunk(junk.data(), size, preset), 0) << size << " " << preset;
    // The right size for a bank is still refused when the chunk is called a preset.
    EXPECT_EQ(a->setChunk(junk.data(), 37888, true), 0);
    EXPECT_EQ(a->setChunk(nullptr, 37888, false), 0);
    EXPECT_EQ(Bank(*a.engine), before);
}

TEST(SynthChunks, BadValuesInChunksAreClamped)
{
    Rig a;
    auto bank = Bank(*a.engine);
    const size_t rec = 3 * 296;
    std::memset(&bank[rec], 'x', 24); // no terminator
    // Out-of-range numbers go to the nearest bound, 0 or 1 for plain values and 0 or 3 for
    // routings, so 7.5 becomes 3. A NaN has no nearest bound; for the filter Q it becomes 0.2.
    PutFloat(bank, rec + 24 + 4 * kDco1Coarse, INFINITY);
    PutFloat(bank, rec + 24 + 4 * kDco1Glissando, -0.005f);
    PutFloat(bank, rec + 24 + 4 * kFilterQ, std::nanf(""));
    PutFloat(bank, rec + 24 + 4 * kDco2LfoPulse, 7.5f);
    PutFloat(bank, rec + 24 + 4 * kOutLfoLevel, -2.0f);
    PutFloat(bank, rec + 24 + 67 * 4, 1e9f);
    ASSERT_EQ(a->setChunk(bank.data(), (int)bank.size(), false), 1);
    const KovaProgram& p = a->Program(3);
    EXPECT_EQ(std::string(p.name), std::string(23, 'x'));
    EXPECT_EQ(p.values[kDco1Coarse], 1.0f);
    EXPECT_EQ(p.values[kDco1Glissando], 0.0f);
    EXPECT_EQ(p.values[kFilterQ], 0.2f);
    EXPECT_EQ(p.values[kDco2LfoPulse], 3.0f);
    EXPECT_EQ(p.values[kOutLfoLevel], 0.0f);
    EXPECT_EQ(p.mono, 1.0f);
    // A preset chunk full of non-numbers leaves finite, in-range values.
    float values[68];
    for (float& v : values)
        v = std::nanf("");
    ASSERT_EQ(a->setChunk(values, 272, true), 1);
    for (int k = 0; k < 67; ++k)
        EXPECT_TRUE(a->Live(k) >= 0.0f && a->Live(k) <= 3.0f) << k;
    a.NoteOn(60);
    for (float s : a.Render(4000))
        ASSERT_TRUE(std::isfinite(s));
}

TEST(SynthChunks, OlderBankIsConverted)
{
    // Equal levels give a mix of 0.5, a level half the other gives 0.25 or 0.75, and 0.01 counts
    // as nothing, giving 0 or 1.
    struct Mix {
        float o12, o31, mix;
    } mixes[] = {{0.5f, 0.5f, 0.5f}, {0.25f, 0.5f, 0.75f}, {0.5f, 0.25f, 0.25f}, {0.5f, 0.01f, 0.0f}, {0.01f, 0.5f, 1.0f}};
    // 128 records of 300 bytes: a 24-byte name and 69 floats, one more than the present record.
    std::vector<uint8_t> old(38400, 0);
    for (int p = 0; p < 128; ++p) {
        const size_t rec = (size_t)p * 300;
        std::snprintf(reinterpret_cast<char*>(&old[rec]), 24, "Old %d", p);
        for (int i = 0; i < 69; ++i)
            PutFloat(old, rec + 24 + 4 * i, (float)i / 100.0f); // o_i = i / 100
        const Mix& m = mixes[p % 5];
        // These overwrite the numbered fill, so they must come after it. The five mixes repeat by
        // program, and odd programs are mono.
        PutFloat(old, rec + 24 + 4 * 12, m.o12);
        PutFloat(old, rec + 24 + 4 * 31, m.o31);
        PutFloat(old, rec + 24 + 4 * 68, p % 2 ? 1.0f : 0.0f);
    }
    Rig a;
    ASSERT_EQ(a->setChunk(old.data(), 38400, false), 1);
    for (int p = 0; p < 5; ++p)
        EXPECT_FLOAT_EQ(a->Program(p).values[kDcoMix], mixes[p].mix) << p;
    const KovaProgram& p0 = a->Program(0);
    EXPECT_STREQ(p0.name, "Old 0");
    EXPECT_FLOAT_EQ(p0.values[kDco1Pulse], 0.01f);          // o1
    EXPECT_EQ(p0.values[kDco1EnvFreq], 0.5f);
    EXPECT_FLOAT_EQ(p0.values[kDco2Pulse], 0.20f);          // o20
    EXPECT_EQ(p0.values[kDcoSynchro], 0.0f);
    EXPECT_EQ(p0.values[kDcoEnvDecay], 0.2f);
    EXPECT_EQ(p0.values[kDcoEnvRelease], 0.3f);
    EXPECT_FLOAT_EQ(p0.values[kFilterFrequency], 0.43f);    // o43
    EXPECT_FLOAT_EQ(p0.values[kOutEnvAttack], 0.15f);       // o15: o12 is not below o31
    EXPECT_FLOAT_EQ(a->Program(1).values[kOutEnvAttack], 0.34f); // o34: o12 below o31
    EXPECT_FLOAT_EQ(p0.values[kOutVelocity], 0.13f);
    EXPECT_FLOAT_EQ(p0.values[kOutLevel], 0.64f);
    EXPECT_EQ(p0.values[kOutLfoBalance], 0.0f);             // o67 = 0.67 as a routing number
    EXPECT_EQ(p0.mono, 0.0f);
    EXPECT_EQ(a->Program(1).mono, 1.0f);
}

TEST(SynthChunks, FactoryImageHeader)
{
    Rig a;
    auto bank = Bank(*a.engine);
    std::memcpy(&bank[0], "Factory", 8);
    std::vector<uint8_t> image(160, 0);
    // Header numbers are big-endian: 37888 is 0x9400 and is written as 00 00 94 00.
    auto put = [&](size_t off, uint32_t v) {
        image[off] = (uint8_t)(v >> 24);
        image[off + 1] = (uint8_t)(v >> 16);
        image[off + 2] = (uint8_t)(v >> 8);
        image[off + 3] = (uint8_t)v;
    };
    put(0, 0x43636E4B);
    put(8, 0x46424368);
    put(12, 1);
    put(16, 0x34353174);
    // The length of the bank after the header, which is why an image one byte short is refused
    // below.
    put(156, 37888);
    image.insert(image.end(), bank.begin(), bank.end());
    EXPECT_TRUE(a->ApplyFactoryImage(image.data(), image.size()));
    EXPECT_STREQ(a->Program(0).name, "Factory");
    put(0, 0x4B6E6343); // reversed "CcnK"
    EXPECT_TRUE(a->ApplyFactoryImage(image.data(), image.size()));
    EXPECT_FALSE(a->ApplyFactoryImage(image.data(), image.size() - 1)); // chunk past the end
    // The length is whole again here, so this changed word alone gets the image refused.
    put(16, 0x31366378);
    EXPECT_FALSE(a->ApplyFactoryImage(image.data(), image.size()));
}
