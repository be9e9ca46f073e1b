// KovaDrums' side of the pattern protocol: the host's messages decoded into the step editor's
// state, and the reports the editor's gestures and random fills make, recorded at the host.
#include "tests/drums/DrumTestUtil.h"

#include "common/DrumProtocol.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace dp = drum_protocol;

namespace {

// Plays the host's part against the pattern protocol: messages go in through setParameter, and the
// reports that come back as automation calls are collected in one static list. A fake editor, a
// fake text reader and a seeded generator replace what the protocol would otherwise depend on, so
// the results repeat exactly. Host messages address steps by note and change the editor's state
// only while the editor is open, send names excepted. Gestures and random fills address steps by
// channel and report by note. The tests empty the list and the change flags before an action whose
// reports or flags they compare in full.
struct Sent {
    int32_t index;
    float value;
    bool operator==(const Sent& o) const { return index == o.index && value == o.value; }
};

// The host callback gets no pointer to the fixture, so the list lives outside it and has to be
// emptied between tests.
std::vector<Sent>& Reports()
{
    static std::vector<Sent> r;
    return r;
}

// In an automation call the parameter index arrives in the index argument and the value in opt;
// the order of the calls is kept in the list.
VstIntPtr VSTCALLBACK RecordingHost(AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr, void*, float opt)
{
    if (opcode == audioMasterVersion)
        return 2400;
    if (opcode == audioMasterAutomate)
        Reports().push_back({index, opt});
    return 0;
}

// Only open is varied by the tests. It decides whether the protocol takes in grid and pattern
// messages, and the remaining calls do nothing.
class FakeEditor : public DrumEditorLink {
public:
    bool open = true;
    bool IsOpen() override { return open; }
    int SelectedChannel() override { return 0; }
    bool BeginSampleChange() override { return false; }
    void EndSampleChange() override {}
    void RefreshChannels() override {}
    void RenderWaveform() override {}
    void ShowParameter(int, int) override {}
    void ShowChannelNote() override {}
};

// A reader of host texts: address 0x1000 holds "Reverb", 0x2000 a text longer than the field.
int g_textReads = 0;
// Failed reads are counted as well, so the counter tells a value that was never looked up from an
// address that could not be read.
bool FakeTexts(uintptr_t address, char* out, size_t cap)
{
    ++g_textReads;
    static const std::string longText(600, 'x');
    const char* text = address == 0x1000 ? "Reverb" : address == 0x2000 ? longText.c_str() : nullptr;
    if (!text)
        return false;
    // For the long text strncpy fills cap - 1 bytes and writes no terminator, so the last byte of
    // the field must already be zero when the reader is called.
    std::strncpy(out, text, cap - 1);
    return true;
}

// A seeded generator (the fills draw from it only).
struct Lcg {
    uint32_t state;
    // The multiplication wraps modulo 2^32, and the shift leaves 24 bits, so the result is never
    // negative. It also drops the low bits, which repeat soonest in this kind of generator.
    int32_t operator()() { return (int32_t)((state = state * 1664525u + 1013904223u) >> 8); }
};

class DrumProtocol : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallFactoryResources();
        drums = std::make_unique<KovaDrums>(&RecordingHost, &files);
        drums->SetEditorLink(&editor);
        SetDrumHostTextReader(&FakeTexts);
        g_textReads = 0;
        // Emptied last, so that nothing reported while the instance was being set up counts in a
        // test.
        Reports().clear();
    }
    void TearDown() override
    {
        // The editor is detached while both objects still exist. The text reader is set outside
        // the instance, so it is put back as well, or later tests would read the fake texts.
        drums->SetEditorLink(nullptr);
        SetDrumHostTextReader(nullptr);
    }
    void Host(int32_t index, float value) { drums->setParameter(index, value); }
    DrumPatternProtocol& P() { return drums->Protocol(); }
    int32_t SetGates(int32_t channel) const
    {
        int32_t n = 0;
        for (int32_t s = 0; s < 64; ++s)
            n += drums->Protocol().Gate(channel, s) != 0.0f;
        return n;
    }

    // Members are destroyed in reverse order: drums goes first, while the files and the editor it
    // was given pointers to are still there.
    FakeFiles files;
    FakeEditor editor;
    std::unique_ptr<KovaDrums> drums;
};

TEST_F(DrumProtocol, HostMessagesReachTheEditorStateOnlyInRange)
{
    // Notes 36..43 on channels 0..7; channel 5 plays note 38 too.
    drums->SetNote(5, 38.0f);
    // Takes the flags that the note change may have left, so the check below sees only those of
    // the two step messages.
    P().TakeChanges();
    Host(dp::StepIndex(dp::kHostStepGate, 38, 3), 1.0f);
    Host(dp::StepIndex(dp::kHostStepVelocity, 38, 3), 90.0f);
    EXPECT_EQ(P().Gate(2, 3), 1.0f);
    EXPECT_EQ(P().Gate(5, 3), 1.0f);
    EXPECT_EQ(P().Velocity(5, 3), 90.0f);
    EXPECT_EQ(P().TakeChanges(), (DrumPatternProtocol::kGridChanged << 2) | (DrumPatternProtocol::kGridChanged << 5));
    // A note no channel plays, steps 64 and later, a velocity outside 0..127, NaN.
    Host(dp::StepIndex(dp::kHostStepGate, 99, 3), 1.0f);
    // The step field of an index has seven bits, so 64 to 127 can be sent although a pattern has
    // only 64 steps.
    Host(dp::StepIndex(dp::kHostStepGate, 36, 64), 1.0f);
    Host(dp::StepIndex(dp::kHostStepGate, 36, 127), 1.0f);
    // A velocity out of range is limited to 127 rather than dropped, unlike the gates around it.
    Host(dp::StepIndex(dp::kHostStepVelocity, 36, 4), 500.0f);
    Host(dp::StepIndex(dp::kHostStepGate, 36, 5), NAN);
    EXPECT_EQ(SetGates(0), 0);
    EXPECT_EQ(P().Velocity(0, 4), 127.0f);

    // Each row holds the full state after its message, and the state carries over from row to row,
    // so the order matters: pattern 16 is dropped and leaves the 5 set before it. Swing 3 is
    // limited to 1, but an infinite swing is dropped.
    struct Case {
        int32_t index;
        float value;
        int32_t pattern, length, playing, group;
        float swing;
    };
    const Case cases[] = {
        {dp::kHostPatternNumber, 5.0f, 5, 16, 0, -1, 0.0f},
        {dp::kHostPatternNumber, 16.0f, 5, 16, 0, -1, 0.0f},
        {dp::kHostPatternNumber, -1.0f, 5, 16, 0, -1, 0.0f},
        {dp::kHostPatternLength, 32.0f, 5, 32, 0, -1, 0.0f},
        {dp::kHostPatternLength, 0.0f, 5, 32, 0, -1, 0.0f},
        {dp::kHostPatternLength, 65.0f, 5, 32, 0, -1, 0.0f},
        {dp::kHostPatternLength, NAN, 5, 32, 0, -1, 0.0f},
        {dp::kHostPlayingPattern, 9.0f, 5, 32, 9, -1, 0.0f},
        {dp::kHostPlayingPattern, 1e30f, 5, 32, 9, -1, 0.0f},
        {dp::kHostGroup, 2.0f, 5, 32, 9, 2, 0.0f},
        {dp::kHostGroup, 3.0f, 5, 32, 9, 2, 0.0f},
        {dp::kHostGroup, -1.0f, 5, 32, 9, -1, 0.0f},
        {dp::kHostSwing, 0.25f, 5, 32, 9, -1, 0.25f},
        {dp::kHostSwing, INFINITY, 5, 32, 9, -1, 0.25f},
        {dp::kHostSwing, 3.0f, 5, 32, 9, -1, 1.0f},
        // Both direction bits: our own report, ignored.
        {0x700002, 7.0f, 5, 32, 9, -1, 1.0f},
        // 0x500007 is no host command.
        {0x500007, 7.0f, 5, 32, 9, -1, 1.0f},
    };
    for (const Case& c : cases) {
        Host(c.index, c.value);
        SCOPED_TRACE(testing::Message() << std::hex << c.index << " " << c.value);
        EXPECT_EQ(P().CurrentPattern(), c.pattern);
        EXPECT_EQ(P().Length(), c.length);
        EXPECT_EQ(P().PlayingPattern(), c.playing);
        EXPECT_EQ(P().GroupValue(), c.group);
        EXPECT_EQ(P().SwingValue(), c.swing);
    }
    Host(0x700001, 12.0f);
    EXPECT_EQ(P().PlayStep(), -1);
    Host(dp::kHostPlayPosition, 12.0f);
    EXPECT_EQ(P().PlayStep(), 12);

    // The used mask: bit 15 is pattern 0.
    Host(dp::kHostPatternsUsed, (float)0x8001);
    // Pattern k sits at bit 15 - k, so 0x8001 marks patterns 0 and 15.
    for (int32_t k = 0; k < 16; ++k)
        EXPECT_EQ(P().Used(k), k == 0 || k == 15) << k;
    // 70000 does not fit sixteen bits. Its low sixteen are 0x1170 with bit 15 clear, so pattern 0
    // would lose its mark if the value were simply cut down.
    Host(dp::kHostPatternsUsed, 70000.0f);
    EXPECT_TRUE(P().Used(0));

    // Clear: gates 0 and velocities 127 on every channel.
    Host(dp::kHostClearSteps, 0.0f);
    EXPECT_EQ(SetGates(2) + SetGates(5), 0);
    EXPECT_EQ(P().Velocity(5, 3), 127.0f);
}

TEST_F(DrumProtocol, WhileTheEditorIsClosedOnlyTheSendNamesAreKept)
{
    editor.open = false;
    Host(dp::StepIndex(dp::kHostStepGate, 36, 0), 1.0f);
    Host(dp::kHostPatternNumber, 3.0f);
    Host(dp::kHostText, (float)0x1000);
    // Opening the editor again does not bring back what arrived meanwhile: the gate and the
    // pattern number are lost, the name is there.
    editor.open = true;
    EXPECT_EQ(P().Gate(0, 0), 0.0f);
    EXPECT_EQ(P().CurrentPattern(), 0);
    EXPECT_STREQ(P().SendName(0), "Reverb");
    EXPECT_STREQ(P().SendName(1), "");
}

TEST_F(DrumProtocol, SendNamesAreReadOnlyFromAnAddressAndAtMostTheField)
{
    // The address travels as a float, which holds whole numbers exactly up to 2^24, so 0x2000
    // arrives unchanged.
    Host(dp::kHostText + 1, (float)0x2000);
    EXPECT_EQ(std::strlen(P().SendName(1)), 255u);
    Host(0x110000, (float)0x1000);
    EXPECT_STREQ(P().SendName(0), "Reverb");
    // 0.0 empties without a read; values that name no address are not read either.
    g_textReads = 0;
    for (float v : {0.0f, -4096.0f, 4096.5f, NAN, INFINITY, 1e30f}) {
        // Name 0 is filled again before each value, otherwise it would be empty already and the
        // check would prove nothing. These six fills are the only reads counted below.
        Host(dp::kHostText, (float)0x1000);
        Host(dp::kHostText, v);
        EXPECT_STREQ(P().SendName(0), "") << v;
    }
    EXPECT_EQ(g_textReads, 6);
    // An unreadable address gives an empty name; a negative index is no text.
    Host(dp::kHostText, (float)0x3000);
    EXPECT_STREQ(P().SendName(0), "");
    // In -1 all bits are set, so it would pass a test for single index bits; name 1 must keep its
    // 255 letters.
    Host(-1, (float)0x1000);
    EXPECT_STREQ(P().SendName(1), std::string(255, 'x').c_str());
}

TEST_F(DrumProtocol, StepEditsAndPatternGesturesReportInOrder)
{
    Host(dp::kHostPatternNumber, 5.0f);
    // Channel 2 plays note 38: step 3 set in pattern 5.
    P().StoreStep(2, 3, 1.0f, 100.0f, 0.0f);
    P().StepEdited(2, 3);
    // The three indices share 38 * 128 + 3 = 0x1303 for note and step. The gate and velocity of
    // the pattern add 5 * 0x4000 = 0x14000 for pattern 5; the random layer belongs to no pattern,
    // and its gate comes last.
    EXPECT_EQ(Reports(), (std::vector<Sent>{{0x215303, 1.0f}, {0x295303, 100.0f}, {0x27D303, 0.0f}}));
    // The host's echo of our own random-layer report leaves the step set.
    EXPECT_EQ(P().Gate(2, 3), 1.0f);
    // Step 64 and channel 8 are each one past the end and report nothing.
    P().StepEdited(2, 64);
    P().StepEdited(8, 3);
    EXPECT_EQ(Reports().size(), 3u);

    Reports().clear();
    P().PatternGesture(1, 2, 5); // copy 2 -> 5
    P().PatternGesture(1, 4, 4); // onto itself: nothing
    P().PatternGesture(1, 4, 16);
    P().PatternGesture(0, 7, -1); // used mark of 7
    P().PatternGesture(2, 9, -1); // pattern 9 clicked
    P().PatternGesture(2, 16, -1);
    P().PatternLength(16);
    // A length of 0 from the editor is raised to 1 and reported, whereas the same value from the
    // host is dropped.
    P().PatternLength(0);
    P().Swing(0.5f);
    P().Group(1);
    P().Group(3);
    // Seven of the eleven gestures report. The copy sends its target, 5, as the value and has its
    // source, 2, in the index.
    EXPECT_EQ(Reports(), (std::vector<Sent>{{0x300012, 5.0f},
                                           {dp::kPluginTogglePattern, 7.0f},
                                           {dp::kPluginQueuePattern, 9.0f},
                                           {dp::kPluginPatternLength, 16.0f},
                                           {dp::kPluginPatternLength, 1.0f},
                                           {dp::kPluginSwing, 0.5f},
                                           {dp::kPluginGroup, 1.0f}}));
    // The used mark and the playing pattern change at once, without waiting for the host, which
    // never answers here.
    EXPECT_TRUE(P().Used(7));
    EXPECT_EQ(P().PlayingPattern(), 9);
}

TEST_F(DrumProtocol, RandomFillDrawsWithinTheLengthAndReportsEveryStep)
{
    Host(dp::kHostPatternLength, 16.0f);
    Lcg lcg{1234};
    // Passed by reference, so the protocol advances this generator and not a copy of it.
    P().SetRandom(std::ref(lcg));
    P().TakeChanges();
    P().RandomFill(0, 6); // +12
    int32_t placed = 0;
    for (int32_t s = 0; s < 64; ++s) {
        if (P().RandomGate(0, s) != 0.0f) {
            ++placed;
            EXPECT_LT(s, 16);
            EXPECT_GE(P().RandomVelocity(0, s), 1.0f);
            EXPECT_LE(P().RandomVelocity(0, s), 127.0f);
        }
    }
    // Exactly twelve different steps are set, so a draw that hits a taken step must not use up one
    // of the twelve.
    EXPECT_EQ(placed, 12);
    EXPECT_EQ(P().TakeChanges(), DrumPatternProtocol::kGridChanged | DrumPatternProtocol::kDensityReset);
    // Steps 0..15 in order, each gate followed by its velocity when set.
    std::vector<Sent> want;
    // A gate of zero is reported without a velocity, which makes 16 gates and 12 velocities, 28
    // reports in all.
    for (int32_t s = 0; s < 16; ++s) {
        want.push_back({dp::StepIndex(dp::kStepGateRandom, 36, s), P().RandomGate(0, s)});
        if (P().RandomGate(0, s) != 0.0f)
            want.push_back({dp::StepIndex(dp::kStepVelocityRandom, 36, s), P().RandomVelocity(0, s)});
    }
    EXPECT_EQ(Reports(), want);

    // A generator of zeros: consecutive steps from 0, velocities raised to 1.
    Reports().clear();
    // Each draw points at step 0, so the fill has to move on to the next free step: 0, 1, 2, 3.
    P().SetRandom([] { return 0; });
    P().RandomFill(1, 3); // +4
    for (int32_t s = 0; s < 6; ++s)
        EXPECT_EQ(P().RandomGate(1, s), s < 4 ? 1.0f : 0.0f) << s;
    EXPECT_EQ(P().RandomVelocity(1, 0), 1.0f);
    // Entries outside 0..6 place nothing but still report the cleared layer.
    Reports().clear();
    P().RandomFill(1, 7);
    EXPECT_EQ(P().RandomGate(1, 0), 0.0f);
    EXPECT_EQ(Reports().size(), 16u);
}

TEST_F(DrumProtocol, AFullPatternTakesNoRandomStepButReportsTheZeroGates)
{
    Host(dp::kHostPatternLength, 12.0f);
    for (int32_t s = 0; s < 12; ++s)
        Host(dp::StepIndex(dp::kHostStepGate, 36, s), 1.0f);
    Lcg lcg{7};
    P().SetRandom(std::ref(lcg));
    // The fill asks for twelve steps where none is free, so the search for a free one must end by
    // itself.
    P().RandomFill(0, 6);
    ASSERT_EQ(Reports().size(), 12u);
    for (int32_t s = 0; s < 12; ++s)
        EXPECT_EQ(Reports()[(size_t)s], (Sent{dp::StepIndex(dp::kStepGateRandom, 36, s), 0.0f}));
}

TEST_F(DrumProtocol, FillAllFollowsTheStoredDensitiesAndCommitMovesTheLayerIntoThePattern)
{
    Host(dp::kHostPatternLength, 8.0f);
    Host(dp::kHostPatternNumber, 3.0f);
    // The density is given as a fraction of the last entry, 6, so 0.5 selects entry 3. A density
    // of 0 still reports its empty steps; only a negative one skips the channel.
    drums->setParameter(0 * kDrumKinds + kDrumRandomPreset, 3.0f / 6.0f); // +4 on channel 0
    drums->setParameter(1 * kDrumKinds + kDrumRandomPreset, 0.0f);        // +0 on channel 1
    Lcg lcg{99};
    P().SetRandom(std::ref(lcg));
    Reports().clear();
    P().RandomFillAll();
    int32_t placed = 0;
    for (int32_t s = 0; s < 8; ++s)
        placed += P().RandomGate(0, s) != 0.0f;
    EXPECT_EQ(placed, 4);
    // Channels 0 and 1 report their eight steps (channel 0 its four velocities too); the others
    // (stored -1) are skipped.
    EXPECT_EQ(Reports().size(), 8u + 4u + 8u);

    Reports().clear();
    P().CommitRandomLayer();
    ASSERT_FALSE(Reports().empty());
    EXPECT_EQ(Reports().front(), (Sent{dp::kPluginClearRandomLayer, 0.0f}));
    // One report clears the random layer, then a gate and a velocity follow for each of the four
    // steps. The clearing comes first, so the host does not wipe anything sent after it.
    EXPECT_EQ(Reports().size(), 1u + 2u * 4u);
    for (size_t i = 1; i < Reports().size(); i += 2) {
        // The low seven bits of the index are the step, which the test reads back because the
        // generator chose it.
        const int32_t step = Reports()[i].index & 0x7F;
        EXPECT_EQ(Reports()[i].index, dp::PatternStepIndex(dp::kStepGatePattern, 3, 36, step));
        EXPECT_EQ(Reports()[i].value, 1.0f);
        EXPECT_EQ(Reports()[i + 1].index, dp::PatternStepIndex(dp::kStepVelocityPattern, 3, 36, step));
        EXPECT_EQ(P().Gate(0, step), 1.0f);
        EXPECT_EQ(P().Velocity(0, step), Reports()[i + 1].value);
        EXPECT_EQ(P().RandomGate(0, step), 0.0f);
    }

    // Clearing reports the zero gate of every step of the length, on every channel.
    Reports().clear();
    P().RandomFill(2, 2);
    // The fill's own reports are dropped, leaving the 8 channels times 8 steps of the clearing.
    Reports().clear();
    P().ClearRandomLayer();
    EXPECT_EQ(Reports().size(), 8u * 8u);
    for (int32_t s = 0; s < 8; ++s)
        EXPECT_EQ(P().RandomGate(2, s), 0.0f);
}

} // namespace
