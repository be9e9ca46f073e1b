/*
 * Drives SamplerEngine through flat parameter numbers and checks the live slots, the stored
 * programs and the editor callbacks. A number is slot * 19 + kind, so with 16 slots the valid
 * range is 0 to 303. Where files are loaded, a FakeHost serves them from memory and logs each
 * read. A load takes two steps: SetSlotPath stores the path, then a set of the Wave parameter
 * (kind 0) makes the engine read it. The checks follow directly, so they rely on the load being
 * finished when the call returns.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/sampler/SamplerTestUtil.h"

using namespace sampler;
using namespace samplertest;

namespace {

std::string Name(SamplerEngine& e, int index)
{
    // Left uninitialised, so the cases for 304 and -1 pass only if the engine writes an empty
    // string even for an index it rejects.
    char t[64];
    e.GetParameterName(index, t, sizeof t);
    return t;
}
std::string Display(SamplerEngine& e, int index)
{
    char t[64];
    e.GetParameterDisplay(index, t, sizeof t);
    return t;
}

} // namespace

TEST(SamplerParameters, IndexNamesDisplaysAndValues)
{
    FakeHost host;
    SamplerEngine e("", &host);
    // Only the path is set and nothing is loaded: the Wave display comes from the stored path, cut
    // to its file name.
    e.SetSlotPath(2, "C:\\kit\\snare.wav");
    struct Case {
        int index;
        const char* name;
        const char* display;
        float value;
    } cases[] = {
        {0, "1 Wave", "", 0.0f},
        {19, "2 Wave", "", 0.0f},
        {2 * 19, "3 Wave", "snare.wav", 0.0f},
        {1, "1 Level", "0.77", kDefaultLevel},
        {2, "1 Pan", "0.00", 0.5f},
        {19 + 9, "2 Tune", "0.00", 0.5f},
        {6, "1 Release", "0.33", 0.3334f},
        {15 * 19 + 11, "16 LevelVelocity", "0.00", 0.0f},
        {13, "1 Hold", "1.00", 1.0f},
        {17, "1 WaveEnd", "0.00", 0.0f},
        {18, "1 ", "", 0.0f},
        {303, "16 ", "", 0.0f},
        {304, "", "", 0.0f},
        {-1, "", "", 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(Name(e, c.index), c.name);
        EXPECT_EQ(Display(e, c.index), c.display);
        EXPECT_FLOAT_EQ(e.GetParameter(c.index), c.value);
    }
    // The root key takes a note number and reads back as 0.
    e.SetParameter(19 + kRootKey, 60.0f);
    EXPECT_EQ(e.GetSlot(1).Value(kRootKey), 60.0f);
    EXPECT_EQ(e.Program(0).rootKeys[1], 60.0f);
    EXPECT_EQ(e.GetParameter(19 + kRootKey), 0.0f);
    // Pan shows bipolar; values go into the live slot and the current program.
    e.SetParameter(19 + kPan, 1.0f);
    EXPECT_EQ(Display(e, 19 + kPan), "1.00");
    // Program values are indexed by kind first, then slot. Kind 0 has no value row because Wave is
    // held as a path, hence kPan - 1.
    EXPECT_EQ(e.Program(0).values[kPan - 1][1], 1.0f);
    // Values outside their range are clamped; NaN takes the default.
    e.SetParameter(19 + kRootKey, 300.0f);
    EXPECT_EQ(e.GetSlot(1).Value(kRootKey), 127.0f);
    e.SetParameter(19 + kLevel, 5.0f);
    EXPECT_EQ(e.GetParameter(19 + kLevel), 1.0f);
    e.SetParameter(19 + kDecay, std::nanf(""));
    EXPECT_EQ(e.GetParameter(19 + kDecay), 1.0f);
    // 304 is 16 * 19, one past the last parameter of slot 15.
    e.SetParameter(304, 0.3f); // ignored
    e.SetParameter(-5, 0.3f);
}

// Tune runs over 72 semitones either way from its centre at 0.5, so 1.0 gives a factor of about 64
// and 0.0 about 1/64. The tolerance scales with the expected factor, since a fixed one would be
// far too loose at the low end.
TEST(SamplerParameters, DerivedValues)
{
    SamplerEngine e("", nullptr);
    struct Case {
        float tune, fine, expectedPitch;
    } pitch[] = {
        {0.5f, 0.5f, 1.0f},
        {1.0f, 0.5f, (float)std::pow(1.0594631, 72)},
        {0.0f, 0.5f, (float)std::pow(1.0594631, -72)},
        {0.5f, 1.0f, (float)std::pow(1.122462, 0.5)},
    };
    for (auto& c : pitch) {
        e.SetParameter(kTune, c.tune);
        e.SetParameter(kTuneFine, c.fine);
        EXPECT_NEAR(e.GetSlot(0).pitchFactor, c.expectedPitch, c.expectedPitch * 1e-5);
    }
    // Still uses the last case of the loop, tune 0.5 and fine 1.0: half of a whole-tone ratio in
    // pitch, 1.122462^0.5 = 1.059463.
    EXPECT_NEAR(e.GetSlot(0).pitchFactor, 1.059463, 1e-5); // fine up: one semitone
    e.SetParameter(kTune, 1.0f);
    e.SetParameter(kTuneFine, 0.5f);
    EXPECT_NEAR(e.GetSlot(0).pitchFactor, 64.0, 0.1);

    e.SetParameter(kLevel, kDefaultLevel);
    // The default level is unity gain; full level gives 4, about +12 dB.
    EXPECT_NEAR(e.GetSlot(0).levelGain, 1.0f, 1e-5);
    e.SetParameter(kLevel, 0.005f);
    EXPECT_FLOAT_EQ(e.GetSlot(0).levelGain, 1e-6f);
    e.SetParameter(kLevel, 1.0f);
    EXPECT_NEAR(e.GetSlot(0).levelGain, 4.0f, 1e-5);

    for (float rate : {44100.0f, 48000.0f}) {
        // The rate goes in before the parameters because the envelope values are per frame. At
        // 44100 Hz a 2 ms attack lasts 88.2 frames, a step of about 0.0113.
        e.SetSampleRate(rate);
        e.SetParameter(kAttack, 0.0f);
        EXPECT_NEAR(e.GetSlot(0).attackStep, 1.0 / (0.002 * rate), 1e-9); // 2 ms
        e.SetParameter(kDecay, 0.0f);
        // 100 dB in 10 ms
        EXPECT_NEAR(std::pow((double)e.GetSlot(0).decayMul, 0.01 * rate), 1e-5, 1e-6);
        // The longest release falls by the same 100 dB, a factor of 1e-5, but over 10 seconds.
        e.SetParameter(kRelease, 1.0f);
        EXPECT_NEAR(std::pow((double)e.GetSlot(0).releaseMul, 10.0 * rate), 1e-5, 1e-6);
    }
}

TEST(SamplerParameters, SetProgramCountsSlotsAndLoadsChangedPathsOnly)
{
    FakeHost host;
    host.files["a.wav"] = MakeWav16(Ramp(100), 1);
    host.files["b.wav"] = MakeWav16(Ramp(200), 1);
    SamplerEngine e("", &host);
    EXPECT_EQ(e.SlotsInUse(), 1);
    // Program 3 gets paths in slots 0, 1 and 5.
    e.SetProgram(3);
    e.SetSlotPath(0, "a.wav");
    e.SetParameter(0, 0.0f);
    e.SetSlotPath(1, "b.wav");
    e.SetParameter(19, 0.0f);
    e.SetSlotPath(5, "a.wav");
    e.SetParameter(5 * 19, 0.0f);
    e.SetProgram(0);
    // Program 0 has no paths, so switching to it empties the slots and the count falls back to its
    // minimum of one.
    EXPECT_EQ(e.SlotsInUse(), 1);
    EXPECT_EQ(e.GetSlot(0).Length(), 0);
    host.reads.clear();
    e.SetProgram(3);
    // The count reaches the highest slot with a path, gaps included: slots 0, 1 and 5 give 6.
    // There are three reads for two files because slots 0 and 5 each read a.wav.
    EXPECT_EQ(e.SlotsInUse(), 6);
    EXPECT_EQ(host.reads.size(), 3u);
    EXPECT_EQ(e.GetSlot(1).Length(), 200);
    EXPECT_EQ(e.GetSlot(5).Length(), 100);
    host.reads.clear();
    e.SetProgram(3); // nothing changed: no file read
    EXPECT_TRUE(host.reads.empty());
    e.SetProgram(8); // ignored
    e.SetProgram(-1);
    EXPECT_EQ(e.CurrentProgram(), 3);
}

TEST(SamplerParameters, AddAndRemoveSlots)
{
    FakeHost host;
    host.files["a.wav"] = MakeWav16(Ramp(100), 1);
    host.files["b.wav"] = MakeWav16(Ramp(300), 1);
    SamplerEngine e("", &host);
    EXPECT_FALSE(e.RemoveSlot(0)); // one slot in use
    e.SetParameter(kRootKey, 36.0f);
    EXPECT_EQ(e.AddSlot(), 1);
    e.SetParameter(19 + kRootKey, 40.0f);
    EXPECT_EQ(e.AddSlot(), 2);
    // One above slot 1's key of 40, not slot 0's 36.
    EXPECT_EQ(e.GetSlot(2).Value(kRootKey), 41.0f);
    EXPECT_EQ(e.Program(0).rootKeys[2], 41.0f);
    EXPECT_EQ(e.SlotsInUse(), 3);

    LoadInto(e, 1, "a.wav", 40.0f);
    LoadInto(e, 2, "b.wav", 41.0f);
    // Removing a slot moves the ones above it down with path, sample and root key, in the live
    // slots and in the current program alike.
    ASSERT_TRUE(e.RemoveSlot(1));
    EXPECT_EQ(e.SlotsInUse(), 2);
    EXPECT_STREQ(e.GetSlot(1).path, "b.wav");
    EXPECT_EQ(e.GetSlot(1).Length(), 300);
    EXPECT_EQ(e.GetSlot(1).Value(kRootKey), 41.0f);
    EXPECT_STREQ(e.Program(0).paths[1], "b.wav");
    // The freed place.
    EXPECT_EQ(e.GetSlot(2).Length(), 0);
    EXPECT_STREQ(e.GetSlot(2).path, "");
    EXPECT_EQ(e.GetSlot(2).Value(kSustain), 0.0f);
    EXPECT_EQ(e.GetSlot(2).Value(kRelease), 1.0f);
    EXPECT_EQ(e.GetSlot(2).Value(kRootKey), 0.0f);
    EXPECT_EQ(e.Program(0).rootKeys[2], 0.0f);
    EXPECT_FALSE(e.RemoveSlot(5)); // not in use
    e.CollectRetired(0);
    EXPECT_EQ(e.RetiredCount(), 0u); // nothing processing: freed at once

    // Root keys 0 everywhere: the new slot gets 24; a slot at 127 keeps the next one at 127.
    SamplerEngine f("", nullptr);
    f.SetParameter(kRootKey, 0.0f);
    EXPECT_EQ(f.AddSlot(), 1);
    EXPECT_EQ(f.GetSlot(1).Value(kRootKey), 24.0f);
    f.SetParameter(19 + kRootKey, 127.0f);
    EXPECT_EQ(f.AddSlot(), 2);
    EXPECT_EQ(f.GetSlot(2).Value(kRootKey), 127.0f);
    // AddSlot returns the new slot's index, or -1 once all 16 are in use, which ends the loop.
    while (f.AddSlot() >= 0) {
    }
    EXPECT_EQ(f.SlotsInUse(), 16);
    EXPECT_EQ(f.AddSlot(), -1);
}

TEST(SamplerParameters, EditorLinkHearsChanges)
{
    // Plain ints are enough here, as the changes are made and counted on the test's own thread.
    struct Link : SamplerEditorLink {
        int begins = 0, ends = 0, slots = 0, params = 0, lastKind = -1;
        void BeginSampleChange() override { ++begins; }
        void EndSampleChange() override { ++ends; }
        void SlotsChanged() override { ++slots; }
        void ParameterChanged(int, int kind, float) override { ++params, lastKind = kind; }
    } link;
    FakeHost host;
    host.files["a.wav"] = MakeWav16(Ramp(10), 1);
    SamplerEngine e("", &host);
    e.SetEditorLink(&link);
    LoadInto(e, 0, "a.wav");
    EXPECT_EQ(link.begins, 1);
    EXPECT_EQ(link.ends, 1);
    EXPECT_GE(link.slots, 1);
    EXPECT_EQ(link.params, 2); // WaveBegin and WaveEnd; the root key does not reach the editor
    EXPECT_EQ(link.lastKind, (int)kWaveEnd);
    // After detaching, the Pan change must leave the count at 2.
    e.SetEditorLink(nullptr);
    e.SetParameter(kPan, 0.1f);
    EXPECT_EQ(link.params, 2);
}
