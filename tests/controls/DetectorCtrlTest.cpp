// The pattern detector view without a window: the pitch under the mouse, the readout, the notes a
// click adds, the slide and tempo drags, and the picture it works out.
#include "host/controls/DetectorCtrl.h"
#include "host/controls/null/NullPlatform.h"

#include "host/engine/Audio.h"
#include "host/engine/HostShell.h"
#include "host/engine/SwapList.h"
#include "host/model/Instrument.h"
#include "host/model/Records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

std::vector<std::string> g_readouts;
void Readout(const std::vector<const char*>& lines, int columnWidth, int id)
{
    EXPECT_EQ(columnWidth, 80);
    EXPECT_EQ(id, -1);
    for (const char* l : lines)
        g_readouts.push_back(l);
}

struct RedrawShell : CHostShellDefaults {
    int redraws = 0;
    CInstrument* strip = nullptr;
    void RequestPianoRollRedraw(CInstrument* s) override
    {
        ++redraws;
        strip = s;
    }
};

// Periods as a tone gives them: two pulses each (up, then down), silence between.
void Periods(std::vector<float>& wave, size_t from, size_t count, int periods)
{
    for (int p = 0; p < 2 * periods; ++p)
        for (size_t i = 0; i < 8; ++i)
            wave[from + (size_t)p * count / (2 * periods) + i] = p % 2 ? -0.5f : 0.5f;
}

struct Detector : ::testing::Test {
    void SetUp() override
    {
        ResetNullPlatform();
        SetAudio(&audio);
        previous = SetHostShell(&shell);
        audio.sampleRate = 44100;
        audio.tempo = 120.0f;
        g_readouts.clear();
        view = new CDetectorCtrl(nullptr, nullptr, nullptr, 5, 45, 400, 300);
        view->absX = 5;
        view->absY = 45;
        view->onReadout = Readout;
    }
    void TearDown() override
    {
        delete view;
        audio.detectorWave = nullptr;
        audio.detectorCurve = nullptr;
        SetHostShell(previous);
        SetAudio(nullptr);
        FreeAllRetired();
    }
    void SetSound(std::vector<float>& w, std::vector<float>& c)
    {
        audio.detectorWave = w.data();
        audio.detectorCurve = c.data();
        audio.detectorWaveLength = (int32_t)w.size();
    }
    CAudio audio;
    RedrawShell shell;
    IHostShell* previous = nullptr;
    CDetectorCtrl* view = nullptr;
};

TEST_F(Detector, PitchOfAStepByItsRises)
{
    DetectorSound s;
    EXPECT_EQ(s.SamplesPerStep(), 5512);
    std::vector<float> wave(5512 * 10, 0.0f);
    s.wave = wave.data();
    s.length = (int32_t)wave.size();
    // A step lasts 0.125 s: n periods are 8n Hz.
    struct Case {
        int periods;
        int expected;
    } cases[] = {{55, 44},  // 440 Hz lies exactly on A4: the semitone below
                 {110, 56}, // 880 Hz
                 {4, 0},    // 32 Hz, between B0 and C1
                 {3, -5},   // 24 Hz
                 {1, -24},  // 8 Hz
                 {0, -1}};
    for (int i = 0; i < 6; ++i) {
        Periods(wave, (size_t)i * 5512, 5512, cases[i].periods);
        if (cases[i].periods == 0)
            wave[(size_t)i * 5512 + 100] = 0.5f; // one rise is no period
        int r = DetectorPitch(s, i);
        EXPECT_EQ(r, cases[i].expected) << cases[i].periods;
    }
    // A step that starts before the sound, or whose samples reach its end.
    s.offset = -5512;
    EXPECT_LT(DetectorPitch(s, 0), 0);
    s.offset = 0;
    EXPECT_LT(DetectorPitch(s, 9), 0);
    s.length = 5512 * 9 + 1;
    EXPECT_LT(DetectorPitch(s, 8), 0);
    s.length = 5512 * 9 + 2;
    Periods(wave, 8 * 5512, 5512, 55);
    EXPECT_EQ(DetectorPitch(s, 8), 44);
    // Values no song can have give no pitch rather than a division by zero.
    s.tempo = 0.0f;
    EXPECT_EQ(DetectorPitch(s, 0), -1);
    s.tempo = 120.0f;
    s.stepsPerBeat = 0;
    EXPECT_EQ(DetectorPitch(s, 0), -1);
}

TEST_F(Detector, ReadoutAndClickAddTheStepsPitch)
{
    // No sound: the step line with 1, wherever the mouse is; a click adds nothing.
    view->OnMouseMove(300, 100);
    ASSERT_EQ(g_readouts.size(), 1u);
    EXPECT_EQ(g_readouts[0], "STEP: 1");

    std::vector<float> wave(5512 * 4, 0.0f), curve(wave.size(), 0.0f);
    Periods(wave, 5512, 5512, 55); // 110 rises: 440 Hz
    wave[2 * 5512 + 10] = 0.3f;
    SetSound(wave, curve);
    CInstrument strip;
    strip.selectedPattern = 3;
    view->instrument = &strip;
    struct Case {
        int x;
        const char* readout;
        int notes;
    } cases[] = {{5 + 24 + 3, "STEP: 2    Note: 44  Key: G#4", 1},
                 {5 + 48, "STEP: 3", 0},  // one rise
                 {5 + 2, "STEP: 1", 0},   // silence
                 {5 + 72, "STEP: 4", 0}}; // reaches the end of the sound
    for (const Case& c : cases) {
        g_readouts.clear();
        view->OnMouseMove(c.x, 100);
        ASSERT_EQ(g_readouts.size(), 1u);
        EXPECT_EQ(g_readouts[0], c.readout);
        int before = (int)strip.patterns[3]->notes.size();
        view->DispatchMouseDown(c.x, 100, 0);
        view->DispatchMouseUp(c.x, 100, 0);
        EXPECT_EQ((int)strip.patterns[3]->notes.size() - before, c.notes) << c.readout;
    }
    ASSERT_EQ(strip.patterns[3]->notes.size(), 1u);
    const CNote* n = strip.patterns[3]->notes[0];
    EXPECT_EQ(n->start, 1.0f);
    EXPECT_EQ(n->length, 1.0f);
    EXPECT_EQ(n->key, 44); // the semitone count itself, as the view has always added it
    EXPECT_EQ(n->velocity, 127);
    EXPECT_EQ(shell.redraws, 1);
    EXPECT_EQ(shell.strip, &strip);
    // Without a strip a click adds nothing.
    view->instrument = nullptr;
    view->DispatchMouseDown(5 + 30, 100, 0);
    view->DispatchMouseUp(5 + 30, 100, 0);
    EXPECT_EQ(strip.patterns[3]->notes.size(), 1u);
    EXPECT_EQ(view->dragMode, -1);
}

TEST_F(Detector, RightDragSlidesTheSoundOrChangesTheTempo)
{
    // Grid width 390: a press up to a quarter (97) slides, further right it changes the tempo.
    struct Press {
        int rel;
        int mode;
    } presses[] = {{-3, 0}, {0, 0}, {97, 0}, {98, 1}, {390, 1}, {391, 0}};
    for (const Press& p : presses) {
        view->OnMouseDown(5 + p.rel, 100, 1);
        EXPECT_EQ(view->dragMode, p.mode) << p.rel;
        view->OnMouseUp(5 + p.rel, 100, 1);
        EXPECT_EQ(view->dragMode, -1);
    }

    // Slide at 24 pixels per step: one move of 24 pixels is 10000 samples, 24 moves of one
    // pixel are truncated one by one; never below 0.
    audio.detectorOffset = 30000;
    view->DispatchMouseDown(20, 100, 1);
    view->OnMouseMove(44, 100);
    EXPECT_EQ(audio.detectorOffset.load(), 20000);
    for (int x = 45; x <= 68; ++x)
        view->OnMouseMove(x, 100);
    EXPECT_EQ(audio.detectorOffset.load(), 20000 - 24 * 416);
    view->OnMouseMove(44, 100);
    EXPECT_EQ(audio.detectorOffset.load(), 20000 - 24 * 416 + 10000);
    view->OnMouseMove(1000, 100);
    EXPECT_EQ(audio.detectorOffset.load(), 0);
    view->DispatchMouseUp(1000, 100, 1);

    // Tempo: 3 beats per minute per step's width, within 10..240, through the shell.
    struct Drag {
        float from;
        int dx;
        float to;
    } drags[] = {{239.0f, 48, 240.0f}, {11.0f, -48, 10.0f}, {120.0f, 8, 121.0f}, {120.0f, -36, 115.5f}};
    for (const Drag& d : drags) {
        audio.tempo = d.from;
        view->DispatchMouseDown(300, 100, 1);
        ASSERT_EQ(view->dragMode, 1);
        view->OnMouseMove(300 + d.dx, 100);
        view->DispatchMouseUp(300 + d.dx, 100, 1);
        EXPECT_EQ(audio.tempo, d.to) << d.from << " " << d.dx;
    }
    EXPECT_EQ(audio.detectorOffset.load(), 0);
}

TEST_F(Detector, PictureGridLabelsAndZoom)
{
    DetectorSound s;
    DetectorPicture p;
    BuildDetectorPicture(s, 0, 400, 300, 0, 10, 2, 24, p);
    EXPECT_EQ(p.bottom, 288);
    // 17 value lines, 17 step lines (x 0..384), bar lines at steps 0 and 16.
    EXPECT_EQ(p.grid.size(), 17u + 17u + 2u);
    EXPECT_EQ(p.grid[0].y1, 288);
    EXPECT_EQ(p.grid[16].y1, 0);
    EXPECT_EQ(p.grid[17].colour, 0x206020u); // a beat
    EXPECT_EQ(p.grid[18].colour, 0x404040u);
    EXPECT_EQ(p.grid[35].x1, 16 * 24);
    EXPECT_EQ(p.grid[35].colour, 0x4040A0u);
    ASSERT_EQ(p.labels.size(), 2u);
    EXPECT_STREQ(p.labels[0].text, "1:01");
    EXPECT_STREQ(p.labels[1].text, "2:01");
    EXPECT_EQ(p.labels[1].x, 384);
    EXPECT_TRUE(p.wave.empty() && p.curve.empty() && p.marks.empty());

    BuildDetectorPicture(s, 0, 400, 300, 0, 10, 2, 12, p);
    ASSERT_EQ(p.labels.size(), 3u);
    EXPECT_STREQ(p.labels[2].text, "3:01");
    // At 3 pixels per step or less: no step lines, bar lines stay, a label every fourth bar.
    BuildDetectorPicture(s, 0, 400, 300, 0, 10, 2, 3, p);
    EXPECT_EQ(p.grid.size(), 17u + 9u);
    ASSERT_EQ(p.labels.size(), 3u);
    EXPECT_STREQ(p.labels[1].text, "5:01");
    EXPECT_STREQ(p.labels[2].text, "9:01");
    // A zoom of 0 is taken as 1 rather than dividing by it.
    BuildDetectorPicture(s, 0, 400, 300, 0, 10, 2, 0, p);
    EXPECT_FALSE(p.grid.empty());
}

TEST_F(Detector, WaveformCurveAndThreshold)
{
    // Sizes exactly as long as the sound: the sanitizer catches any read past its end.
    DetectorSound s;
    std::vector<float> wave(5512 * 3), curve(5512 * 3);
    for (size_t i = 0; i < wave.size(); ++i) {
        wave[i] = i % 2 ? 0.5f : -0.25f;
        curve[i] = i < 5512 ? 0.5f : -1.0f;
    }
    s.wave = wave.data();
    s.curve = curve.data();
    s.length = (int32_t)wave.size();
    s.threshold = 1.0f;
    DetectorPicture p;
    BuildDetectorPicture(s, 0, 400, 300, 0, 10, 2, 24, p);
    const int C = 144;
    ASSERT_GE(p.wave.size(), 3u);
    EXPECT_EQ(p.wave[0].x, 0);
    EXPECT_EQ(p.wave[0].y, C - 36); // the first sample, -0.25
    // Positive samples below the centre, negative above; one column per 5512 / 24 samples.
    EXPECT_EQ(p.wave[1].y, C + 72);
    EXPECT_EQ(p.wave[2].y, C - 36);
    // About 72 columns (the running sum of the advance is a float).
    int last = p.wave.back().x;
    EXPECT_GE(last, 70);
    EXPECT_LE(last, 71);
    EXPECT_EQ(p.wave.size(), 1u + 2u * (size_t)(last + 1));
    // The curve above the centre, negatives counted as 0.
    EXPECT_EQ(p.curve[0].y, C - 72);
    EXPECT_EQ(p.curve[1].y, C - 72);
    EXPECT_EQ(p.curve.back().y, C);
    ASSERT_EQ(p.marks.size(), 2u);
    EXPECT_EQ(p.marks[0].y1, C);
    EXPECT_EQ(p.marks[1].y1, 0); // a threshold of 1.0 at the top
    s.threshold = 0.0f;
    BuildDetectorPicture(s, 0, 400, 300, 0, 10, 2, 24, p);
    EXPECT_EQ(p.marks[1].y1, C - 4); // 1/32 of the half height

    // Shown from the sound's end on: the waveform pen at the centre, no curve; not one read past
    // the end (the curve's first value is tested before it is read).
    for (int first : {3, 4, 1000}) {
        BuildDetectorPicture(s, first, 400, 300, 0, 10, 2, 24, p);
        ASSERT_EQ(p.wave.size(), 1u) << first;
        EXPECT_EQ(p.wave[0].y, C);
        EXPECT_TRUE(p.curve.empty()) << first;
    }
    // The offset moves the waveform but not the curve.
    s.offset = 5512 * 3 - 10;
    BuildDetectorPicture(s, 0, 400, 300, 0, 10, 2, 24, p);
    EXPECT_EQ(p.wave.size(), 1u);
    EXPECT_EQ(p.curve.size(), 1u + (size_t)(last + 1));
    // Values from outside stay drawable.
    wave[0] = NAN;
    curve[0] = INFINITY;
    s.offset = 0;
    BuildDetectorPicture(s, 0, 400, 300, 0, 10, 2, 24, p);
    EXPECT_EQ(p.wave[0].y, C);
    EXPECT_EQ(p.curve[0].y, C - 1000000);
}

TEST_F(Detector, ViewDrawsWhateverTheSoundSays)
{
    std::vector<float> wave(100, 0.5f), curve(100, 0.5f);
    SetSound(wave, curve);
    view->OnSize(400, 300);
    view->Paint(true);
    EXPECT_EQ(view->width, 400);
    audio.detectorOffset = 1 << 30;
    view->Paint(true);
    view->firstStep = 1000000;
    view->Paint(true);
}

} // namespace
