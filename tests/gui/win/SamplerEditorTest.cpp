// KovaSampler's editor in a test host: its size and look with a loaded sample, slot buttons
// that select and audition, adding and removing slots, knobs as the host sees them, the sample
// menu, reopening without lost GDI objects, and parameters set from another thread while it
// closes.
#include "tests/gui/win/EditorFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <thread>

namespace {

constexpr int kKinds = 19;

int SlotX(int k)
{
    return 159 + 29 * k;
}

// A stereo 16-bit WAV of a decaying two-tone chord, 1.5 s at 44100 Hz.
std::string WriteChord()
{
    char folder[MAX_PATH];
    GetTempPathA(MAX_PATH, folder);
    const std::string path = std::string(folder) + "kova-sampler-chord.wav";
    const uint32_t frames = 66150, bytes = frames * 4;
    std::vector<unsigned char> out(44 + bytes);
    auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&out[at], &v, 4); };
    auto put16 = [&](size_t at, uint16_t v) { std::memcpy(&out[at], &v, 2); };
    std::memcpy(&out[0], "RIFF", 4);
    put32(4, 36 + bytes);
    std::memcpy(&out[8], "WAVEfmt ", 8);
    put32(16, 16);
    put16(20, 1);
    put16(22, 2);
    put32(24, 44100);
    put32(28, 44100 * 4);
    put16(32, 4);
    put16(34, 16);
    std::memcpy(&out[36], "data", 4);
    put32(40, bytes);
    for (uint32_t i = 0; i < frames; ++i) {
        const double t = i / 44100.0, env = std::exp(-2.2 * t) * (1.0 - std::exp(-400.0 * t));
        const double l = env * (0.6 * std::sin(2 * 3.14159265 * 110.0 * t) + 0.3 * std::sin(2 * 3.14159265 * 277.0 * t));
        const double r = env * (0.6 * std::sin(2 * 3.14159265 * 165.0 * t) + 0.3 * std::sin(2 * 3.14159265 * 220.0 * t));
        put16(44 + 4 * (size_t)i, (uint16_t)(int16_t)(l * 30000));
        put16(46 + 4 * (size_t)i, (uint16_t)(int16_t)(r * 30000));
    }
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return "";
    std::fwrite(out.data(), 1, out.size(), f);
    std::fclose(f);
    return path;
}

class SamplerEditor : public EditorFixture {
protected:
    void SetUp() override { OpenEditorOf(KOVA_SAMPLER_DLL); }
    // "Load Wave ..." of the sample menu, answered with path.
    void LoadThroughMenu(const std::string& path)
    {
        Answerer().popupAnswer = 0x2000;
        Answerer().fileAnswer = path;
        host.Click(68, 61);
        Answerer().fileAnswer.clear();
        Answerer().popupAnswer = 0;
        host.Idle(2);
    }
};

std::vector<HostEvent> Of(VstInt32 index)
{
    return TestHost::GesturesOf(index);
}

TEST_F(SamplerEditor, OpensAtItsSizeWithALoadedSample)
{
    EXPECT_EQ(width, 854);
    EXPECT_EQ(height, 232);
    const std::string chord = WriteChord();
    ASSERT_FALSE(chord.empty());
    LoadThroughMenu(chord);
    ASSERT_FALSE(Of(0).empty()); // the slot's Wave parameter loaded it
    // The play range from 0.1 to 0.8, the second slot added.
    SetParam(16, 0.1f);
    SetParam(17, 0.8f);
    host.Click(41, 21);
    host.Click(SlotX(0), 21);
    host.Idle(3);
    // The outline shows within the play range; outside it the view's ground.
    int lines = 0;
    const TestHost::Picture view = host.Snapshot();
    for (int x = 80; x < 400; x += 3)
        for (int y = 78; y < 174; ++y) {
            const COLORREF p = view.At(x, y);
            lines += p != RGB(70, 70, 255) && p != RGB(64, 64, 64);
        }
    EXPECT_GT(lines, 100);
    EXPECT_EQ(host.Pixel(20, 90), RGB(64, 64, 64));
    EXPECT_TRUE(host.SavePng("editor-sampler.png"));
    DeleteFileA(chord.c_str());
}

TEST_F(SamplerEditor, SlotButtonPlaysItsSlotWhileHeld)
{
    const std::string chord = WriteChord();
    LoadThroughMenu(chord);
    EXPECT_EQ(Render(), 0.0f);
    // Held down on the selected slot's button: the slot sounds at its root key; released, it
    // fades out with its release.
    std::atomic<float> peak{0.0f};
    std::atomic<bool> stop{false};
    HWND frame = host.Frame();
    std::thread audio([&] {
        for (int block = 0; !stop.load(); ++block) {
            peak.store(std::max(peak.load(), Render()));
            if (block == 40)
                PostMessageA(frame, WM_LBUTTONUP, 0, MAKELPARAM(SlotX(0), 21));
            Sleep(2);
        }
    });
    PostMessageA(frame, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(SlotX(0), 21));
    PumpMessages();
    host.Idle(2);
    Sleep(100);
    stop.store(true);
    audio.join();
    EXPECT_GT(peak.load(), 0.05f);
    DeleteFileA(chord.c_str());
}

TEST_F(SamplerEditor, SlotsAddRemoveAndSelect)
{
    // One slot: remove does nothing; add selects the new slot, whose knobs then edit it.
    host.Click(107, 21);
    EXPECT_TRUE(Of(0).empty());
    host.Click(41, 21);
    host.Click(41, 21);
    TestHost::Log().clear();
    SetParam(2 * kKinds + 1, 0.3f);
    host.Idle();
    host.Drag(770, 103, 770, 83, 5); // Level knob, vertical drag near its centre
    std::vector<HostEvent> level = Of(2 * kKinds + 1);
    ASSERT_GE(level.size(), 3u);
    EXPECT_EQ(level.front().opcode, audioMasterBeginEdit);
    EXPECT_EQ(level.back().opcode, audioMasterEndEdit);
    EXPECT_GT(Param(2 * kKinds + 1), 0.3f);
    // Slot 0's button selects slot 0: the knob now edits slot 0.
    host.Click(SlotX(0), 21);
    TestHost::Log().clear();
    host.Drag(770, 103, 770, 93, 5);
    EXPECT_FALSE(Of(1).empty());
    EXPECT_TRUE(Of(2 * kKinds + 1).empty());
    // Removing slot 0 reloads the sample that moved into its place and selects the last slot.
    TestHost::Log().clear();
    host.Click(107, 21);
    ASSERT_FALSE(Of(0).empty());
    TestHost::Log().clear();
    host.Drag(770, 103, 770, 93, 5);
    EXPECT_FALSE(Of(1 * kKinds + 1).empty());
    // A disabled slot button (slot 5 of two) does nothing.
    TestHost::Log().clear();
    host.Click(SlotX(5), 21);
    host.Drag(770, 103, 770, 93, 5);
    EXPECT_FALSE(Of(1 * kKinds + 1).empty());
}

TEST_F(SamplerEditor, RootKeyTypedAsANoteName)
{
    ASSERT_TRUE(host.Type(790, 58, "a#3"));
    ASSERT_FALSE(Of(18).empty()); // the host reads the root key only from its automation
    EXPECT_FLOAT_EQ(Of(18).back().value, 58.0f);
    // Not a note: the key stays. (A field that another program's window closed before the typing
    // commits the key it shows, as a click elsewhere would: 58 again.)
    TestHost::Log().clear();
    ASSERT_TRUE(host.Type(790, 58, "H4"));
    ASSERT_TRUE(host.Type(790, 58, ""));
    for (const HostEvent& e : Of(18))
        if (e.opcode == audioMasterAutomate)
            EXPECT_FLOAT_EQ(e.value, 58.0f);
    // Lower case is read as well.
    ASSERT_TRUE(host.Type(790, 58, "c4"));
    EXPECT_FLOAT_EQ(Of(18).back().value, 60.0f);
}

TEST_F(SamplerEditor, NextAndPreviousFileStayAtTheEnds)
{
    // Three copies of the chord in a folder of their own, in the order the system lists them.
    const std::string chord = WriteChord();
    const std::string folder = chord.substr(0, chord.find_last_of('\\')) + "\\kova-browse";
    CreateDirectoryA(folder.c_str(), nullptr);
    for (const char* n : {"a.wav", "b.wav", "c.wav"})
        CopyFileA(chord.c_str(), (folder + "\\" + n).c_str(), FALSE);
    std::vector<std::string> order;
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA((folder + "\\*.*").c_str(), &found);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            order.push_back(folder + "\\" + found.cFileName);
    } while (FindNextFileA(h, &found));
    FindClose(h);
    ASSERT_EQ(order.size(), 3u);
    auto slotPath = [this] { // slot 0's path: the first field of the preset chunk
        void* data = nullptr;
        const VstIntPtr size = host.Dispatch(effGetChunk, 1, 0, &data);
        return size > 256 && data ? std::string(static_cast<const char*>(data)) : std::string();
    };
    LoadThroughMenu(order[0]); // the folder becomes the sample folder
    EXPECT_EQ(slotPath(), order[0]);
    host.Click(29, 61); // previous: stays on the first
    EXPECT_EQ(slotPath(), order[0]);
    host.Click(109, 61); // next
    EXPECT_EQ(slotPath(), order[1]);
    host.Click(109, 61);
    host.Click(109, 61); // stays on the last
    EXPECT_EQ(slotPath(), order[2]);
    host.Click(29, 61);
    EXPECT_EQ(slotPath(), order[1]);
    for (const std::string& f : order)
        DeleteFileA(f.c_str());
    RemoveDirectoryA(folder.c_str());
    DeleteFileA(chord.c_str());
}

// A chosen file that is there but holds no sound the sampler plays (words under a sample's name,
// 64-bit floats, three channels) is named so and changes nothing; a missing one shows nothing.
TEST_F(SamplerEditor, AChosenFileWithoutPlayableSoundSaysSo)
{
    const std::string chord = WriteChord();
    LoadThroughMenu(chord);
    auto slotPath = [this] {
        void* data = nullptr;
        const VstIntPtr size = host.Dispatch(effGetChunk, 1, 0, &data);
        return size > 256 && data ? std::string(static_cast<const char*>(data)) : std::string();
    };
    ASSERT_EQ(slotPath(), chord);
    const std::string folder = chord.substr(0, chord.find_last_of('\\') + 1);
    const std::string words = folder + "kova-words.wav", wide = folder + "kova-double.wav",
                      three = folder + "kova-three.wav";
    if (FILE* f = std::fopen(words.c_str(), "wb")) {
        std::fputs("not a sound at all, only words", f);
        std::fclose(f);
    }
    // The chord file with its header changed: 64-bit float samples, then three channels.
    std::vector<unsigned char> bytes(44 + 4 * 66150);
    if (FILE* f = std::fopen(chord.c_str(), "rb")) {
        bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
        std::fclose(f);
    }
    ASSERT_GT(bytes.size(), 44u);
    const auto writeWith = [&bytes](const std::string& to, uint16_t tag, uint16_t channels, uint16_t bits) {
        std::vector<unsigned char> b = bytes;
        std::memcpy(&b[20], &tag, 2);
        std::memcpy(&b[22], &channels, 2);
        std::memcpy(&b[34], &bits, 2);
        if (FILE* f = std::fopen(to.c_str(), "wb")) {
            std::fwrite(b.data(), 1, b.size(), f);
            std::fclose(f);
        }
    };
    writeWith(wide, 3, 1, 64);
    writeWith(three, 1, 3, 16);
    for (const std::string& bad : {words, wide, three, folder + "kova-gone.wav"}) {
        SCOPED_TRACE(bad);
        TestHost::Log().clear();
        Answerer().messages.clear();
        LoadThroughMenu(bad);
        EXPECT_EQ(slotPath(), chord);
        if (bad.find("gone") == std::string::npos)
            EXPECT_EQ(Answerer().messages, std::vector<std::string>{"KOVA Sampler: No Compatible Format !"});
        else
            EXPECT_TRUE(Answerer().messages.empty());
        for (const HostEvent& e : TestHost::Gestures())
            EXPECT_NE(e.opcode, audioMasterAutomate) << e.index;
    }
    for (const std::string& f : {words, wide, three, chord})
        DeleteFileA(f.c_str());
}

TEST_F(SamplerEditor, CancelledLoadChangesNothing)
{
    LoadThroughMenu("");
    for (const HostEvent& e : TestHost::Gestures())
        EXPECT_NE(e.opcode, audioMasterAutomate);
}

TEST_F(SamplerEditor, ReopeningLeaksNoGdiObjects)
{
    const std::string chord = WriteChord();
    LoadThroughMenu(chord);
    const auto [first, last] = host.GdiAcrossReopening([this] {
        host.Drag(770, 103, 770, 93, 3);
        host.Click(41, 21);
        host.Click(SlotX(0), 21);
        host.Click(530, 190); // zoom in
    });
    ASSERT_GT(first, 0u);
    EXPECT_EQ(last, first);
    DeleteFileA(chord.c_str());
}

TEST_F(SamplerEditor, SamplesLoadedFromAnotherThreadWhileItDraws)
{
    // Each load frees the data the view showed; the view must never draw from it afterwards.
    const std::string chord = WriteChord();
    LoadThroughMenu(chord);
    std::atomic<bool> stop{false};
    std::atomic<int> loads{0};
    std::thread loader([&] {
        while (!stop.load()) {
            SetParam(0, 0.0f);
            loads++;
        }
    });
    for (int i = 0; i < 30; ++i) {
        host.Click(530, 190); // zoom in: the outline is drawn again
        host.Click(i % 2 ? 107 : 41, 21); // remove, add a slot
        host.Idle(2);
        if (i % 10 == 9) {
            host.CloseEditor();
            ASSERT_TRUE(host.OpenEditor());
        }
    }
    stop.store(true);
    loader.join();
    EXPECT_GT(loads.load(), 3);
    DeleteFileA(chord.c_str());
}

TEST_F(SamplerEditor, ParametersFromAnotherThreadWhileClosing)
{
    ReopenWhileAnotherThreadSets([&](int i) { SetParam(1 + i % 17, (float)(i % 5) / 5.0f); });
}

} // namespace
