// The effect editors in a test host: size, drawing, gestures reported to the host, parameter
// echo from another thread, and no GDI objects lost over open, idle, close and reopen.
#include "tests/gui/win/TestHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

namespace {

struct EffectCase {
    const char* name;
    const char* path;
    int width, height;
    int knobTag;       // a knob and its rectangle
    RECT knob;
    int switchTag;     // -1 when there is none
    POINT switchAt;
    POINT webAt;       // the web switch (no parameter)
    int numParams;
};

const EffectCase kCases[] = {
    {"reverb", KOVA_REVERB_DLL, 446, 114, 1, {63, 46, 104, 103}, 7, {339, 74}, {350, 14}, 8},
    {"flanger", KOVA_FLANGER_DLL, 354, 114, 3, {163, 46, 204, 103}, -1, {0, 0}, {260, 14}, 6},
};

class EffectEditor : public ::testing::TestWithParam<EffectCase> {
protected:
    void SetUp() override
    {
        TestHost::Log().clear();
        ASSERT_TRUE(host.Load(GetParam().path)) << GetParam().path;
    }
    TestHost host;
};

std::vector<HostEvent> GesturesOf(VstInt32 index)
{
    std::vector<HostEvent> out;
    for (const HostEvent& e : TestHost::Gestures())
        if (e.index == index)
            out.push_back(e);
    return out;
}

// begin-edit, at least one automate, end-edit, in that order; returns the last automated value.
float ExpectFramedGesture(VstInt32 index)
{
    std::vector<HostEvent> g = GesturesOf(index);
    EXPECT_GE(g.size(), 3u) << "index " << index;
    if (g.size() < 3)
        return NAN;
    EXPECT_EQ(g.front().opcode, audioMasterBeginEdit);
    EXPECT_EQ(g.back().opcode, audioMasterEndEdit);
    for (size_t i = 1; i + 1 < g.size(); ++i)
        EXPECT_EQ(g[i].opcode, audioMasterAutomate);
    return g[g.size() - 2].value;
}

TEST_P(EffectEditor, OpensAtItsSizeAndDrawsItsSkin)
{
    const EffectCase& c = GetParam();
    int w = 0, h = 0;
    ASSERT_TRUE(host.OpenEditor(&w, &h));
    EXPECT_EQ(w, c.width);
    EXPECT_EQ(h, c.height);
    RECT fr;
    GetClientRect(host.Frame(), &fr);
    EXPECT_EQ(fr.right, c.width);
    EXPECT_EQ(fr.bottom, c.height);
    // The panel colour between the controls, and a light knob cap where a knob is.
    COLORREF panel = host.Pixel(c.knob.left - 4, c.knob.bottom - 2);
    EXPECT_EQ(panel, RGB(48, 48, 48));
    COLORREF cap = host.Pixel((c.knob.left + c.knob.right) / 2 - 6, c.knob.top + 22);
    EXPECT_GT(GetRValue(cap), 140);
    EXPECT_TRUE(host.SavePng(std::string("editor-") + c.name + ".png"));
}

TEST_P(EffectEditor, KnobDragIsFramedByBeginAndEndEdit)
{
    const EffectCase& c = GetParam();
    ASSERT_TRUE(host.OpenEditor());
    const float before = host.Effect()->getParameter(host.Effect(), c.knobTag);
    // Within 8 pixels of the centre the knob follows vertical motion: 0.05 rad per pixel.
    const int cx = (c.knob.left + c.knob.right) / 2, cy = (c.knob.top + c.knob.bottom) / 2;
    host.Drag(cx, cy, cx, cy - 20, 10);
    const float last = ExpectFramedGesture(c.knobTag);
    const float expected = std::min(1.0f, before + (float)(20 * 0.05 / (2 * 3.14159265358979)));
    EXPECT_NEAR(last, expected, 1e-3);
    EXPECT_NEAR(host.Effect()->getParameter(host.Effect(), c.knobTag), last, 1e-6);
}

TEST_P(EffectEditor, SwitchAndWebLink)
{
    const EffectCase& c = GetParam();
    ASSERT_TRUE(host.OpenEditor());
    if (c.switchTag >= 0) {
        const float before = host.Effect()->getParameter(host.Effect(), c.switchTag);
        host.Click(c.switchAt.x, c.switchAt.y);
        EXPECT_EQ(ExpectFramedGesture(c.switchTag), before == 0.0f ? 1.0f : 0.0f);
    }
    // The web switch has no parameter: no begin or end of edit, and nothing automated.
    TestHost::Log().clear();
    host.Click(c.webAt.x, c.webAt.y);
    EXPECT_TRUE(TestHost::Gestures().empty());
}

TEST_P(EffectEditor, ParameterFromAnotherThreadShowsAtTheNextIdle)
{
    const EffectCase& c = GetParam();
    ASSERT_TRUE(host.OpenEditor());
    AEffect* e = host.Effect();
    e->setParameter(e, c.knobTag, 0.0f);
    host.Idle(2);
    std::vector<unsigned char> before, afterSet, afterIdle;
    int w, h;
    ASSERT_TRUE(host.Capture(before, w, h));
    // The change and even an idle call from another thread draw nothing there.
    std::thread other([e, &c] {
        e->setParameter(e, c.knobTag, 1.0f);
        e->dispatcher(e, effEditIdle, 0, 0, nullptr, 0.0f);
    });
    other.join();
    ASSERT_TRUE(host.Capture(afterSet, w, h));
    EXPECT_EQ(before, afterSet) << "drawn outside the editor's idle";
    host.Idle(1);
    ASSERT_TRUE(host.Capture(afterIdle, w, h));
    EXPECT_NE(before, afterIdle);
}

TEST_P(EffectEditor, MetersFollowTheSignal)
{
    ASSERT_TRUE(host.OpenEditor());
    AEffect* e = host.Effect();
    std::vector<float> in(512, 0.9f), out0(512), out1(512);
    float* ins[2] = {in.data(), in.data()};
    float* outs[2] = {out0.data(), out1.data()};
    for (int i = 0; i < 20; ++i)
        e->processReplacing(e, ins, outs, 512);
    std::vector<unsigned char> quiet, loud;
    int w, h;
    host.Idle(1);
    ASSERT_TRUE(host.Capture(loud, w, h));
    host.Idle(200); // the peaks fall by 0.9 per idle
    ASSERT_TRUE(host.Capture(quiet, w, h));
    EXPECT_NE(loud, quiet);
}

TEST_P(EffectEditor, ReopeningLeaksNoGdiObjects)
{
    // One cycle first: the system makes its cursors and fonts once, at their first use.
    auto cycle = [this] {
        ASSERT_TRUE(host.OpenEditor());
        host.Drag(33, 74, 33, 60, 4);
        host.Idle(5);
        host.CloseEditor();
    };
    cycle();
    const DWORD baseline = GdiObjects();
    ASSERT_GT(baseline, 0u) << "no count of GDI objects";
    for (int i = 0; i < 4; ++i)
        cycle();
    EXPECT_EQ(GdiObjects(), baseline);
}

TEST_P(EffectEditor, ReloadedLibraryOpensItsEditorAgain)
{
    ASSERT_TRUE(host.OpenEditor());
    host.Idle(2);
    host.Unload(); // the editor is closed by the host, the library freed
    ASSERT_TRUE(host.Load(GetParam().path));
    ASSERT_TRUE(host.OpenEditor());
    host.Click(GetParam().knob.left + 20, GetParam().knob.top + 28);
    EXPECT_EQ(host.Pixel(GetParam().knob.left - 4, GetParam().knob.bottom - 2), RGB(48, 48, 48));
}

INSTANTIATE_TEST_SUITE_P(Effects, EffectEditor, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<EffectCase>& i) { return std::string(i.param.name); });

} // namespace

TEST(GdiCount, SeesObjectsComeAndGo)
{
    HDC screen = GetDC(nullptr); // the display's own objects are made at its first use
    ReleaseDC(nullptr, screen);
    const DWORD before = GdiObjects();
    ASSERT_GT(before, 0u);
    screen = GetDC(nullptr);
    HGDIOBJ o[3] = {CreatePen(PS_SOLID, 1, RGB(1, 2, 3)), CreateCompatibleBitmap(screen, 8, 8), CreateCompatibleDC(screen)};
    ReleaseDC(nullptr, screen);
    EXPECT_EQ(GdiObjects(), before + 3);
    DeleteObject(o[0]);
    DeleteObject(o[1]);
    DeleteDC((HDC)o[2]);
    EXPECT_EQ(GdiObjects(), before);
}
