// KovaDrums' editor in a test host: its size and look, step, knob, button and selection
// gestures as the host sees them, the sample menu and its dialogs, the waveform markers,
// reopening without lost GDI objects, and parameters set from another thread while it closes.
#include "tests/gui/win/DrumEditorLayout.h"
#include "tests/gui/win/EditorFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

namespace {

using drumeditor::StepX;
using drumeditor::StepY;
using drumeditor::StripTop;

class DrumEditor : public EditorFixture {
protected:
    void SetUp() override { OpenEditorOf(KOVA_DRUMS_DLL); }
    // Channel 0's path: the first field of the preset chunk.
    std::string path()
    {
        void* data = nullptr;
        const VstIntPtr size = host.Dispatch(effGetChunk, 1, 0, &data);
        return size > 256 && data ? std::string(static_cast<const char*>(data)) : std::string();
    }
    // "Load Wave ..." of a channel's sample menu, the file dialog answering file.
    void LoadWave(const std::string& file, int channel = 0)
    {
        Answerer().popupAnswer = 0x2000;
        Answerer().fileAnswer = file;
        host.Click(928, StripTop(channel) + 14);
        Answerer().fileAnswer.clear();
        Answerer().popupAnswer = 0;
    }
};

std::vector<HostEvent> Of(VstInt32 index)
{
    return TestHost::GesturesOf(index);
}

float LastAutomated(VstInt32 index)
{
    float v = NAN;
    for (const HostEvent& e : Of(index))
        if (e.opcode == audioMasterAutomate)
            v = e.value;
    return v;
}

bool Framed(VstInt32 index)
{
    std::vector<HostEvent> g = Of(index);
    return g.size() >= 3 && g.front().opcode == audioMasterBeginEdit && g.back().opcode == audioMasterEndEdit;
}

TEST_F(DrumEditor, OpensAtItsSizeAndShowsAPatternAndTheSample)
{
    EXPECT_EQ(width, 1017);
    EXPECT_EQ(height, 566);
    // A beat on the first four channels, the kick's velocity lowered on step 9.
    const int steps[4][5] = {{0, 4, 8, 12, -1}, {4, 12, -1}, {2, 6, 10, 14, -1}, {0, 3, 6, 11, 13}};
    for (int c = 0; c < 4; ++c)
        for (int k : steps[c]) {
            if (k < 0)
                break;
            host.Click(StepX(k), StepY(c));
        }
    host.Drag(StepX(8), StepY(0), StepX(8), StepY(0) + 60, 6, true);
    host.Idle(3);
    // A gate is drawn as an amber bar at the cell's foot; an empty step is dark.
    const COLORREF on = host.Pixel(StepX(4), StripTop(0) + 44), off = host.Pixel(StepX(5), StripTop(0) + 44);
    EXPECT_GT(GetRValue(on), 150);
    EXPECT_LT(GetRValue(off), 80);
    // The waveform view shows the kick: grey lines on its (64,64,64) ground above the strip.
    int lines = 0;
    const TestHost::Picture view = host.Snapshot();
    for (int x = 604; x < 1000; x += 4)
        for (int y = 34; y < 100; ++y) {
            const COLORREF p = view.At(x, y);
            lines += p != RGB(64, 64, 64) && p != RGB(70, 70, 255);
        }
    EXPECT_GT(lines, 50);
    EXPECT_TRUE(host.SavePng("editor-drums.png"));
    // A click on a set gate clears it again.
    host.Click(StepX(4), StepY(0));
    host.Idle();
    EXPECT_LT(GetRValue(host.Pixel(StepX(4), StripTop(0) + 44)), 80);
}

TEST_F(DrumEditor, KnobsAndButtonsAutomateTheirChannel)
{
    // Channel 1's mute button, channel 0's level knob dragged up from its centre.
    host.Click(919, StripTop(1) + 40);
    EXPECT_TRUE(Framed(1 * 15 + 14));
    EXPECT_FLOAT_EQ(LastAutomated(1 * 15 + 14), 1.0f);
    EXPECT_FLOAT_EQ(Param(1 * 15 + 14), 1.0f);
    SetParam(1, 0.3f);
    host.Idle();
    host.Drag(718, StripTop(0) + 27, 718, StripTop(0) + 7, 5);
    EXPECT_TRUE(Framed(1));
    EXPECT_GT(Param(1), 0.3f);
    // The reverse button edits the selected channel; selecting channel 2 moves it there.
    TestHost::Log().clear();
    host.Click(877, StripTop(2) + 40); // select
    host.Click(856, 21);               // reverse
    EXPECT_TRUE(Framed(2 * 15 + 9));
    EXPECT_FLOAT_EQ(Param(2 * 15 + 9), 1.0f);
    EXPECT_TRUE(Of(9).empty());
}

TEST_F(DrumEditor, DensityAndPatternSelectorsByRightClick)
{
    // The density selector: a right click stores the entry (k/6) as the channel's RandomPreset,
    // a second one on the same entry clears it.
    const int densityY = StripTop(0) + 32;
    host.Click(410 + 24 * 3 + 12, densityY, true);
    EXPECT_FLOAT_EQ(LastAutomated(13), 0.5f);
    EXPECT_FLOAT_EQ(Param(13), 0.5f);
    host.Click(410 + 24 * 3 + 12, densityY, true);
    EXPECT_FLOAT_EQ(Param(13), 0.0f);
    // The pattern selector: a right click toggles a pattern's used mark; a right drag onto
    // another pattern (a copy) leaves the marks alone.
    auto used = [this](int entry) {
        const COLORREF p = host.Pixel(10 + 29 * entry + 4, 66);
        return GetRValue(p) > GetBValue(p) + 20;
    };
    EXPECT_FALSE(used(2));
    host.Click(10 + 29 * 2 + 14, 55, true);
    EXPECT_TRUE(used(2));
    host.Drag(10 + 29 * 4 + 14, 55, 10 + 29 * 8 + 14, 55, 6, true);
    EXPECT_FALSE(used(4));
    EXPECT_FALSE(used(8));
    host.Click(10 + 29 * 2 + 14, 55, true);
    EXPECT_FALSE(used(2));
}

TEST_F(DrumEditor, PagesAndPatternModes)
{
    // A gate on step 2 shows on the first page only; the second page shows steps 17 to 32.
    host.Click(StepX(1), StepY(0));
    const int foot = StripTop(0) + 44;
    EXPECT_GT(GetRValue(host.Pixel(StepX(1), foot)), 150);
    host.Click(91, 91); // page 2
    EXPECT_LT(GetRValue(host.Pixel(StepX(1), foot)), 80);
    host.Click(StepX(1), StepY(0)); // step 18
    host.Click(36, 91);             // page 1
    EXPECT_GT(GetRValue(host.Pixel(StepX(1), foot)), 150);
    // The active mode button clicked again leaves none lit.
    auto lit = [this](int x) { return GetRValue(host.Pixel(x, 20)) > 200; };
    EXPECT_FALSE(lit(17));
    host.Click(45, 20);
    EXPECT_TRUE(lit(17));
    host.Click(115, 20);
    EXPECT_FALSE(lit(17));
    EXPECT_TRUE(lit(87));
    host.Click(115, 20);
    EXPECT_FALSE(lit(87));
}

TEST_F(DrumEditor, NoteTypedIntoTheSelectedChannel)
{
    auto note = [this](int c) {
        void* data = nullptr;
        const VstIntPtr size = host.Dispatch(effGetChunk, 0, 0, &data); // the bank: the notes first
        float v = NAN;
        if (size >= 32 && data)
            std::memcpy(&v, static_cast<char*>(data) + 4 * c, 4);
        return v;
    };
    host.Click(877, StripTop(2) + 40); // select channel 2
    ASSERT_TRUE(host.Type(662, 18, "D#2"));
    EXPECT_FLOAT_EQ(note(2), 39.0f);
    ASSERT_TRUE(host.Type(662, 18, "A"));
    EXPECT_FLOAT_EQ(note(2), 39.0f);
    EXPECT_FLOAT_EQ(note(0), 36.0f);
}

// A 16-bit mono WAV file's bytes at 44100 Hz: FRAMES samples of SAMPLE(i).
template <typename Sample>
std::vector<unsigned char> MonoWav(uint32_t frames, Sample sample)
{
    std::vector<unsigned char> wav(44 + 2 * frames);
    auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&wav[at], &v, 4); };
    auto put16 = [&](size_t at, uint16_t v) { std::memcpy(&wav[at], &v, 2); };
    std::memcpy(&wav[0], "RIFF", 4);
    put32(4, 36 + 2 * frames);
    std::memcpy(&wav[8], "WAVEfmt ", 8);
    put32(16, 16), put16(20, 1), put16(22, 1), put32(24, 44100), put32(28, 88200), put16(32, 2), put16(34, 16);
    std::memcpy(&wav[36], "data", 4);
    put32(40, 2 * frames);
    for (uint32_t i = 0; i < frames; ++i)
        put16(44 + 2 * i, (uint16_t)(int16_t)sample(i));
    return wav;
}

// Three short mono WAV files in a folder of their own, in the order the system lists them.
std::vector<std::string> ThreeSamples(std::string& folder)
{
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    folder = std::string(temp) + "kova-drum-browse";
    CreateDirectoryA(folder.c_str(), nullptr);
    const std::vector<unsigned char> wav = MonoWav(2000, [](uint32_t i) { return 8000 * std::sin(i * 0.05); });
    for (const char* n : {"a.wav", "b.wav", "c.wav"})
        if (FILE* f = std::fopen((folder + "\\" + n).c_str(), "wb")) {
            std::fwrite(wav.data(), 1, wav.size(), f);
            std::fclose(f);
        }
    std::vector<std::string> order;
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA((folder + "\\*.*").c_str(), &found);
    if (h == INVALID_HANDLE_VALUE)
        return order;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            order.push_back(folder + "\\" + found.cFileName);
    } while (FindNextFileA(h, &found));
    FindClose(h);
    return order;
}

TEST_F(DrumEditor, PreviousAndNextSampleStayAtTheEnds)
{
    std::string folder;
    const std::vector<std::string> order = ThreeSamples(folder);
    ASSERT_EQ(order.size(), 3u);
    // The factory sound has no folder: browsing does nothing.
    const std::string factory = path();
    host.Click(992, StripTop(0) + 15);
    EXPECT_EQ(path(), factory);
    // "Load Wave ..." takes the first file; previous stays on it, next walks to the last.
    LoadWave(order[0]);
    EXPECT_EQ(path(), order[0]);
    host.Click(864, StripTop(0) + 15);
    EXPECT_EQ(path(), order[0]);
    host.Click(992, StripTop(0) + 15);
    EXPECT_EQ(path(), order[1]);
    host.Click(992, StripTop(0) + 15);
    host.Click(992, StripTop(0) + 15);
    EXPECT_EQ(path(), order[2]);
    EXPECT_FLOAT_EQ(Param(11), 0.0f);
    EXPECT_FLOAT_EQ(Param(12), 1.0f);
    for (const std::string& f : order)
        DeleteFileA(f.c_str());
    RemoveDirectoryA(folder.c_str());
}

// "Load Wave ..." of a file that cannot load (no sound in it, not a sample, gone): the channel
// keeps its sample and its path, and nothing reaches the song. A file that is there but holds no
// sound the plug-in plays is named so; a missing one shows nothing.
TEST_F(DrumEditor, AChosenFileThatCannotLoadChangesNothing)
{
    std::string folder;
    const std::vector<std::string> order = ThreeSamples(folder);
    ASSERT_EQ(order.size(), 3u);
    LoadWave(order[0]);
    ASSERT_EQ(path(), order[0]);
    const std::string noise = folder + "\\noise.wav", kit = folder + "\\kit.ist";
    for (const std::string& name : {noise, kit})
        if (FILE* f = std::fopen(name.c_str(), "wb")) {
            std::fputs("not a sound at all, only words", f);
            std::fclose(f);
        }
    for (const std::string& bad : {noise, kit, folder + "\\gone.wav"}) {
        SCOPED_TRACE(bad);
        TestHost::Log().clear();
        Answerer().messages.clear();
        LoadWave(bad);
        host.Idle();
        EXPECT_EQ(path(), order[0]);
        if (bad == noise || bad == kit)
            EXPECT_EQ(Answerer().messages, std::vector<std::string>{"KOVA drums: No Compatible Format !"});
        else
            EXPECT_TRUE(Answerer().messages.empty());
        for (const HostEvent& e : TestHost::Gestures())
            EXPECT_NE(e.opcode, audioMasterAutomate) << e.index;
    }
    host.Click(877, StripTop(0) + 40); // the channel still plays its sample
    host.Click(877, StripTop(0) + 40);
    EXPECT_GT(Render(), 0.01f);
    for (const std::string& f : order)
        DeleteFileA(f.c_str());
    DeleteFileA(noise.c_str());
    DeleteFileA(kit.c_str());
    RemoveDirectoryA(folder.c_str());
}

TEST_F(DrumEditor, EachEditorHasItsOwnSelectedChannel)
{
    host.Click(877, StripTop(2) + 40); // this editor selects channel 2
    host.CloseEditor();
    {
        TestHost other; // a second KovaDrums in the same process
        ASSERT_TRUE(other.Load(KOVA_DRUMS_DLL));
        ASSERT_TRUE(other.OpenEditor());
        TestHost::Log().clear();
        other.Click(856, 21); // its reverse button edits its own channel 0
        EXPECT_TRUE(Framed(9));
        EXPECT_TRUE(Of(2 * 15 + 9).empty());
        other.CloseEditor();
    }
    ASSERT_TRUE(host.OpenEditor());
    TestHost::Log().clear();
    host.Click(856, 21); // and this one still channel 2
    EXPECT_TRUE(Framed(2 * 15 + 9));
    EXPECT_TRUE(Of(9).empty());
}

TEST_F(DrumEditor, SelectButtonOfTheSelectedChannelPlaysIt)
{
    EXPECT_EQ(Render(), 0.0f);
    host.Click(877, StripTop(3) + 40); // selects channel 3 only
    EXPECT_EQ(Render(), 0.0f);
    host.Click(877, StripTop(3) + 40); // plays it
    EXPECT_GT(Render(), 0.01f);
}

TEST_F(DrumEditor, SampleMenuCancelAndSave)
{
    // "Load Wave ..." cancelled: nothing reaches the host.
    Answerer().popupAnswer = 0x2000;
    const int popups = Answerer().popups, dialogs = Answerer().fileDialogs;
    host.Click(928, StripTop(0) + 14);
    EXPECT_EQ(Answerer().popups, popups + 1);
    EXPECT_EQ(Answerer().fileDialogs, dialogs + 1);
    for (const HostEvent& e : TestHost::Gestures())
        EXPECT_NE(e.opcode, audioMasterAutomate);
    // "Save Wave As ..." of the window 0.25..0.75 writes that part, then the channel plays it.
    SetParam(11, 0.25f);
    SetParam(12, 0.75f);
    host.Idle();
    char folder[MAX_PATH];
    GetTempPathA(MAX_PATH, folder);
    const std::string path = std::string(folder) + "kova-drum-save.wav";
    DeleteFileA(path.c_str());
    Answerer().popupAnswer = 0x2001;
    Answerer().fileAnswer = path;
    host.Click(928, StripTop(0) + 14);
    Answerer().fileAnswer.clear();
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    ASSERT_GT(bytes.size(), 46u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
    EXPECT_EQ(std::string(bytes.begin() + 36 + 2, bytes.begin() + 42), "data");
    uint32_t dataBytes;
    std::memcpy(&dataBytes, &bytes[42], 4);
    EXPECT_EQ(dataBytes + 46, bytes.size());
    EXPECT_FLOAT_EQ(LastAutomated(0), 0.0f);   // the channel reloads from the new file
    EXPECT_FLOAT_EQ(LastAutomated(11), 0.0f);
    EXPECT_FLOAT_EQ(LastAutomated(12), 1.0f);
    DeleteFileA(path.c_str());
}

// A sample trimmed and saved over its own file: the pool held that file, yet the channel plays
// what was saved (the quiet second half), not the old whole sample from its loud start; so does
// another channel that plays the same file.
TEST_F(DrumEditor, SavingATrimmedSampleOverItselfPlaysTheTrimmedSample)
{
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    const std::string file = std::string(temp) + "kova-drum-trim-over-itself.wav";
    const uint32_t frames = 20000;
    const std::vector<unsigned char> wav =
        MonoWav(frames, [](uint32_t i) { return (i < frames / 2 ? 24000 : 2400) * std::sin(i * 0.05); });
    FILE* f = std::fopen(file.c_str(), "wb");
    ASSERT_TRUE(f);
    std::fwrite(wav.data(), 1, wav.size(), f);
    std::fclose(f);

    LoadWave(file, 1);
    LoadWave(file);
    ASSERT_EQ(path(), file);
    host.Click(877, StripTop(0) + 40);
    host.Click(877, StripTop(0) + 40);
    const float whole = Render();
    ASSERT_GT(whole, 0.05f);
    SetParam(11, 0.5f);
    SetParam(12, 1.0f);
    host.Idle();
    Answerer().popupAnswer = 0x2001;
    Answerer().fileAnswer = file;
    host.Click(928, StripTop(0) + 14);
    Answerer().fileAnswer.clear();
    Answerer().popupAnswer = 0;
    EXPECT_FLOAT_EQ(Param(11), 0.0f);
    EXPECT_FLOAT_EQ(Param(12), 1.0f);
    host.Click(877, StripTop(0) + 40);
    const float trimmed = Render();
    EXPECT_GT(trimmed, 0.0f);
    EXPECT_LT(trimmed, whole * 0.3f);
    host.Click(877, StripTop(1) + 40); // selects channel 1
    host.Click(877, StripTop(1) + 40); // and plays it
    const float other = Render();
    EXPECT_GT(other, 0.0f);
    EXPECT_LT(other, whole * 0.3f);
    DeleteFileA(file.c_str());
}

TEST_F(DrumEditor, WaveformMarkersAutomateTheSelectedChannel)
{
    SetParam(11, 0.0f);
    SetParam(12, 1.0f);
    host.Idle(2);
    // The end marker at the right edge dragged to the middle of the view.
    host.Drag(1001, 60, 802, 60, 8);
    // The view has no parameter of its own: both markers are automated, without an edit frame.
    EXPECT_NEAR(LastAutomated(12), 0.5f, 0.02f);
    EXPECT_FLOAT_EQ(LastAutomated(11), 0.0f);
    EXPECT_NEAR(Param(12), 0.5f, 0.02f);
    EXPECT_FLOAT_EQ(Param(11), 0.0f);
}

TEST_F(DrumEditor, ReopeningLeaksNoGdiObjects)
{
    const auto [first, last] = host.GdiAcrossReopening([this] {
        host.Click(StepX(1), StepY(1));
        host.Drag(718, StripTop(0) + 27, 718, StripTop(0) + 17, 3);
        host.Click(1000, 112); // zoom in
    });
    ASSERT_GT(first, 0u);
    EXPECT_EQ(last, first);
}

TEST_F(DrumEditor, ParametersFromAnotherThreadWhileClosing)
{
    // Index 0 reloads channel 0's sample.
    ReopenWhileAnotherThreadSets([&](int i) { SetParam(i % 120, (float)(i % 7) / 7.0f); });
}

} // namespace
