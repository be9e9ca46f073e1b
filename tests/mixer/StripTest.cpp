// The strip's life in the console: construction with its controls and EQ bands, reset and
// removal.
#include "MixerFixture.h"

#include <cmath>

#include "host/controls/FaderCtrl.h"
#include "host/controls/SelectorCtrl.h"
#include "host/controls/SwitchCtrl.h"
#include "host/engine/Globals.h"

TEST_F(MixerFixture, NewStripHasItsControlsAndComputedBands)
{
    CInstrument* s = AddStrip();
    EXPECT_EQ(s->levelFader->value, &s->level);
    EXPECT_EQ(s->levelFader->width, 160);
    EXPECT_EQ(s->levelFader->maxValue, 127.0f);
    ASSERT_GE(s->children.size(), 2u);
    EXPECT_EQ(s->children[0], static_cast<CControl*>(s->programSelector));
    EXPECT_EQ(s->children[1], static_cast<CControl*>(s->menuSwitch));
    // Default bands: 100, 500 and 2000 Hz at 0 dB, computed at once (no block is running).
    EXPECT_EQ(s->eqChangeQueue.Count(), 0u);
    for (int b = 0; b < 3; ++b) {
        CEqBand expected;
        float hz = 20.0f * (float)std::pow(800.0, (double)s->eqFreq[b]);
        EXPECT_NEAR(hz, b == 0 ? 100.0f : (b == 1 ? 500.0f : 2000.0f), 0.5f);
        CalcEqCoefficients(&audio, &expected, b, 0.0f, hz, 0.707f);
        EXPECT_NEAR(s->eqBands[b].a1, expected.a1, 1e-4f) << b;
        EXPECT_EQ(s->eqBands[b].fade[0], 0.0f);
    }
    // Reset keeps solo and the mix parameters' song events, clears the band state.
    s->solo = s->mutedBySolo = 1.0f;
    s->mixParams[0]->songEvents.PushBack(new CEventPoint(2.0f, 5.0f));
    s->eqBands[1].fade[0] = 0.5f;
    s->eqGain[1] = 0.5f;
    s->Reset();
    EXPECT_EQ(s->solo, 1.0f);
    EXPECT_EQ(s->mutedBySolo, 1.0f);
    EXPECT_EQ(s->mixParams[0]->songEvents.size(), 1u);
    EXPECT_EQ(s->eqBands[1].fade[0], 0.0f);
    EXPECT_EQ(s->eqGain[1], 0.0f);
}

TEST_F(MixerFixture, RemoveTakesTheStripOutOfTheSong)
{
    CInstrument* keep = AddStrip();
    CInstrument* gone = AddStrip();
    audio.pianoRollStrip = gone;
    SetCurrentInstrumentOverride(gone);
    audio.delayedNotes.emplace_back(gone->plugin, 60, 0, 10);
    gone->plugin->effect = nullptr; // nothing to switch off
    gone->plugin->loaded = 0;
    gone->Remove();
    EXPECT_EQ(audio.instruments, (std::vector<CInstrument*>{keep}));
    EXPECT_TRUE(audio.delayedNotes.empty());
    EXPECT_EQ(audio.pianoRollStrip.load(), nullptr);
    EXPECT_EQ(GetCurrentInstrumentOverride(), nullptr);
    EXPECT_EQ(gone->plugin, nullptr);
    ASSERT_EQ(gone->children.size(), 1u); // the menu button stays for its callback
    delete gone;
    Render(); // the console plays on
}
