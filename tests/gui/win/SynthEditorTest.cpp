// KovaSynthI's editor in a test host: size and drawing, knob, selector, switch, MONO, envelope
// graph and routing menu gestures as the host sees them, and reopening without lost GDI objects.
#include "tests/gui/win/EditorFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

namespace {

class SynthEditor : public EditorFixture {
protected:
    void SetUp() override { OpenEditorOf(KOVA_SYNTH_DLL); }
};

std::vector<HostEvent> Of(VstInt32 index)
{
    return TestHost::GesturesOf(index);
}

// begin-edit, automates, end-edit for index; the last automated value.
float Framed(VstInt32 index)
{
    std::vector<HostEvent> g = Of(index);
    EXPECT_GE(g.size(), 3u) << "index " << index;
    if (g.size() < 3)
        return NAN;
    EXPECT_EQ(g.front().opcode, audioMasterBeginEdit) << index;
    EXPECT_EQ(g.back().opcode, audioMasterEndEdit) << index;
    for (size_t i = 1; i + 1 < g.size(); ++i)
        EXPECT_EQ(g[i].opcode, audioMasterAutomate) << index;
    return g[g.size() - 2].value;
}

TEST_F(SynthEditor, OpensAtItsSize)
{
    EXPECT_EQ(width, 973);
    EXPECT_EQ(height, 220);
    EXPECT_EQ(host.Pixel(323, 124), RGB(48, 48, 48)); // between the rows
    EXPECT_TRUE(host.SavePng("editor-synth.png"));
}

TEST_F(SynthEditor, KnobSelectorAndSwitches)
{
    // Filter frequency knob, vertical drag near its centre.
    SetParam(37, 0.2f);
    host.Idle();
    host.Drag(662, 70, 662, 50, 5);
    EXPECT_NEAR(Framed(37), 0.2f + 20 * 0.05f / (2 * 3.14159265f), 1e-3);
    // A five-position selector clicked in its lowest band gives 1.0, in its top band 0.0.
    host.Click(19, 112);
    EXPECT_FLOAT_EQ(Framed(0), 1.0f);
    TestHost::Log().clear();
    host.Click(19, 38);
    EXPECT_FLOAT_EQ(Framed(0), 0.0f);
    // DCO1 sync switch and the MONO switch.
    SetParam(7, 0.0f);
    host.Idle();
    host.Click(138, 108);
    EXPECT_FLOAT_EQ(Framed(7), 1.0f);
    const float mono = Param(67);
    host.Click(50, 14);
    EXPECT_FLOAT_EQ(Framed(67), mono == 0.0f ? 1.0f : 0.0f);
    EXPECT_FLOAT_EQ(Param(67), mono == 0.0f ? 1.0f : 0.0f);
}

TEST_F(SynthEditor, RoutingMenuIsAnsweredThroughTheSeam)
{
    SetParam(2, 0.0f);
    host.Idle();
    Answerer().popupAnswer = 3; // the third entry, "LFO 2"
    const int before = Answerer().popups;
    host.Click(58, 108);
    EXPECT_EQ(Answerer().popups, before + 1);
    EXPECT_EQ(Answerer().lastPopupItems, 3);
    EXPECT_NEAR(Framed(2), 2.0f / 3.0f, 1e-6);
    EXPECT_NEAR(Param(2), 2.0f / 3.0f, 1e-6); // routing number 2
    // No choice changes nothing.
    TestHost::Log().clear();
    Answerer().popupAnswer = 0;
    host.Click(58, 108);
    for (const HostEvent& e : Of(2))
        EXPECT_NE(e.opcode, audioMasterAutomate);
    EXPECT_NEAR(Param(2), 2.0f / 3.0f, 1e-6);
}

TEST_F(SynthEditor, EnvelopeGraphDragsItsSustain)
{
    // The DCO envelope graph {327, 44, 516, 117}, w = 46.857: with every stage 0 the sustain
    // handle P4 sits at x = 10 + 0.5 w + 5 = 38 on the base line y = 63.
    SetParam(28, 0.0f);
    SetParam(29, 0.0f);
    SetParam(30, 0.0f);
    SetParam(31, 0.0f);
    host.Idle();
    // Dragged up by 53 pixels, the whole height unit.
    host.Drag(327 + 38, 44 + 63, 327 + 38, 44 + 10, 8);
    EXPECT_NEAR(Param(30), 1.0f, 1e-6);
    // The graph has no parameter of its own: no begin or end of edit, the four stages automated.
    for (const HostEvent& e : TestHost::Gestures())
        EXPECT_EQ(e.opcode, audioMasterAutomate);
    EXPECT_FALSE(Of(30).empty());
}

TEST_F(SynthEditor, ProgramChangeShowsAtTheNextIdle)
{
    std::vector<unsigned char> a, b, c;
    int w, h;
    host.Dispatch(effSetProgram, 0, 0);
    host.Idle(2);
    ASSERT_TRUE(host.Capture(a, w, h));
    std::thread other([this] { host.Dispatch(effSetProgram, 0, 5); });
    other.join();
    ASSERT_TRUE(host.Capture(b, w, h));
    EXPECT_EQ(a, b);
    host.Idle(1);
    ASSERT_TRUE(host.Capture(c, w, h));
    EXPECT_NE(a, c);
}

TEST_F(SynthEditor, ReopeningLeaksNoGdiObjects)
{
    const auto [first, last] = host.GdiAcrossReopening([this] {
        host.Drag(662, 70, 662, 60, 3);
        Answerer().popupAnswer = 0;
        host.Click(58, 108);
    });
    ASSERT_GT(first, 0u);
    EXPECT_EQ(last, first);
}

} // namespace
