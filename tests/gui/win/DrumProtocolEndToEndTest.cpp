// KovaStudio's engine with the real KovaDrums DLL on a strip and the drum editor open: the host's
// pattern shows as lit steps, steps clicked in the editor become notes of the host's pattern that
// play at their step, a pattern copied in the editor is copied in the host, and the send names
// arrive as the send knobs' captions.
#include "tests/gui/win/DrumEditorLayout.h"
#include "tests/gui/win/TestHost.h"

#include "common/BoundedText.h"
#include "host/engine/Audio.h"
#include "host/engine/HostShell.h"
#include "host/engine/Plugin.h"
#include "host/model/DrumStepProtocol.h"
#include "host/model/Instrument.h"
#include "tests/engine/win/RenderEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kBlock = 32;
constexpr int kSps = 5512; // 44100 Hz, 120 bpm, 4 steps a beat

using drumeditor::StepX;
using drumeditor::StepY;
using drumeditor::StripTop;

// An amber gate bar at the foot of the cell, or a dark empty cell.
bool Lit(TestHost& host, int channel, int step)
{
    return GetRValue(host.Pixel(StepX(step), StripTop(channel) + 44)) > 150;
}
int Differing(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b, int w, int x0, int y0, int x1,
              int y1)
{
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const size_t i = ((size_t)y * w + x) * 3;
            n += a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2];
        }
    return n;
}

class DrumProtocolEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        strip = new CInstrument;
        ASSERT_TRUE(engine.AddStrip(strip, renderengine::WindowsPath(KOVA_DRUMS_DLL), true));
        ASSERT_TRUE(strip->plugin->isDrums);
        ASSERT_TRUE(host.Adopt(strip->plugin->effect));
        ASSERT_TRUE(host.OpenEditor());
    }
    void TearDown() override { host.Unload(); }
    // Renders frames of the transport from the start; the left channel.
    std::vector<float> Play(int frames)
    {
        std::vector<float> left, right;
        engine.Play(frames, left, right);
        audio.playing = 0.0f;
        return left;
    }

    renderengine::RenderEngine engine{kBlock};
    CAudio& audio = engine.audio;
    CInstrument* strip = nullptr;
    TestHost host;
};

} // namespace

TEST_F(DrumProtocolEndToEnd, HostAndEditorKeepEachOtherInStep)
{
    std::vector<unsigned char> before, after;
    int w = 0, h = 0;
    ASSERT_TRUE(host.Capture(before, w, h));

    // The host's pattern 2 on notes 36 (first channel), 38 (third) and 42 (seventh, accented
    // eighths); a note past the grid is not shown.
    CPattern* p = strip->patterns[2];
    for (int s : {0, 4, 8, 10, 12})
        p->AddNote((float)s, 1.0f, 36, 127);
    for (int s : {4, 12})
        p->AddNote((float)s, 1.0f, 38, 110);
    for (int s = 0; s < 16; s += 2)
        p->AddNote((float)s, 0.5f, 42, s % 4 == 0 ? 120 : 60);
    p->AddNote(70.0f, 1.0f, 36, 127);
    strip->chainFlags[2] = strip->chainFlags[3] = 1;
    strip->swing = 0.3f;
    CopyText(audio.sendEffects[0]->shortName, "Reverb");
    CopyText(audio.sendEffects[1]->shortName, "Delay");
    strip->sendOn[0] = strip->sendOn[1] = 1.0f;
    strip->SelectPattern(2);
    host.Idle(3);

    for (int s = 0; s < 16; ++s) {
        EXPECT_EQ(Lit(host, 0, s), s == 0 || s == 4 || s == 8 || s == 10 || s == 12) << s;
        EXPECT_EQ(Lit(host, 2, s), s == 4 || s == 12) << s;
        EXPECT_EQ(Lit(host, 6, s), s % 2 == 0) << s;
        EXPECT_FALSE(Lit(host, 1, s)) << s;
    }
    // The send names: the send knobs of every channel gain their captions.
    ASSERT_TRUE(host.Capture(after, w, h));
    EXPECT_GT(Differing(before, after, w, 771, StripTop(0) + 4, 806, StripTop(0) + 16), 10);
    EXPECT_GT(Differing(before, after, w, 806, StripTop(5) + 4, 841, StripTop(5) + 16), 10);
    EXPECT_TRUE(host.SavePng("drum-protocol-editor.png"));

    // A send switched off: its name goes from the editor.
    strip->sendOn[1] = 0.0f;
    SendDrumSendNames(strip);
    host.Idle(2);
    std::vector<unsigned char> off;
    ASSERT_TRUE(host.Capture(off, w, h));
    EXPECT_EQ(Differing(before, off, w, 806, StripTop(5) + 4, 841, StripTop(5) + 16), 0);

    // Steps clicked in the editor on the empty pattern 0 become notes of the host's pattern 0.
    strip->SelectPattern(0);
    host.Idle(2);
    for (int s = 0; s < 16; ++s)
        EXPECT_FALSE(Lit(host, 0, s)) << s;
    host.Click(StepX(6), StepY(1));
    ASSERT_EQ(strip->patterns[0]->notes.size(), 1u);
    const CNote* n = strip->patterns[0]->notes[0];
    EXPECT_EQ(n->start, 6.0f);
    EXPECT_EQ(n->key, 37);
    EXPECT_EQ(n->velocity, 127);
    EXPECT_TRUE(Lit(host, 1, 6));
    // ... and they play: silence until step 6, the second channel's sound from its step on.
    std::vector<float> left = Play(16 * kSps);
    float early = 0.0f, late = 0.0f;
    for (int i = 0; i < 6 * kSps; ++i)
        early = std::max(early, std::fabs(left[(size_t)i]));
    for (int i = 6 * kSps; i < 7 * kSps; ++i)
        late = std::max(late, std::fabs(left[(size_t)i]));
    EXPECT_EQ(early, 0.0f);
    EXPECT_GT(late, 0.05f);
    int onset = -1;
    for (size_t i = 0; i < left.size() && onset < 0; ++i)
        if (std::fabs(left[i]) > 1e-3f)
            onset = (int)i;
    EXPECT_NEAR(onset, 6 * kSps, kBlock + 2);
    // A second click clears the step and the note.
    host.Click(StepX(6), StepY(1));
    EXPECT_TRUE(strip->patterns[0]->notes.empty());

    // A random fill of the first channel (+4) lands in the host's preview pattern; OK commits it
    // into the selected pattern and empties the preview.
    host.Click(410 + 24 * 3 + 12, StripTop(0) + 32);
    EXPECT_EQ(strip->previewPattern->notes.size(), 4u);
    for (const CNote* r : strip->previewPattern->notes.Items()) {
        EXPECT_EQ(r->key, 36);
        EXPECT_LT(r->start, 16.0f);
    }
    // OK acts only when held for a moment.
    const HWND frame = host.Frame();
    PostMessageA(frame, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(561, 112));
    std::thread release([frame] {
        Sleep(400);
        PostMessageA(frame, WM_LBUTTONUP, 0, MAKELPARAM(561, 112));
    });
    PumpMessages();
    release.join();
    host.Idle(2);
    EXPECT_TRUE(strip->previewPattern->notes.empty());
    EXPECT_EQ(strip->patterns[0]->notes.size(), 4u);

    // A right drag from pattern 3 onto pattern 6 in the editor copies the host's pattern 2 -> 5.
    host.Drag(10 + 29 * 2 + 14, 55, 10 + 29 * 5 + 14, 55, 6, true);
    const auto& copied = strip->patterns[5]->notes.Items();
    ASSERT_EQ(copied.size(), p->notes.size());
    for (size_t i = 0; i < copied.size(); ++i) {
        EXPECT_EQ(copied[i]->start, p->notes[i]->start);
        EXPECT_EQ(copied[i]->key, p->notes[i]->key);
        EXPECT_EQ(copied[i]->velocity, p->notes[i]->velocity);
    }
}
