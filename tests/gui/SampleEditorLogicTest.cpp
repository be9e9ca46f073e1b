// What the sample editors compute without a window: paths, folder browsing, note names, the
// WAV file they write, the waveform view's geometry and markers, the hand-off of the sample
// between a loader and the drawing, and KovaDrums' tag map.
#include "plugins/drums/DrumEditorTags.h"
#include "plugins/framework/editor/KovaSampleFiles.h"
#include "plugins/framework/editor/KovaWaveModel.h"
#include "plugins/sampler/SamplerEditorRules.h"
#include "plugins/sampler/SamplerEngine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

namespace {

std::string Base(const char* path)
{
    char out[kKovaPathFieldSize];
    GetFileBaseName(path, out, sizeof out);
    return out;
}

TEST(SampleFiles, PathHelpers)
{
    EXPECT_EQ(Base("C:\\drums\\kick"), "kick");
    EXPECT_EQ(Base("\\Samples\\snare.wav"), "snare");
    EXPECT_EQ(Base("loop.take2.wav"), "loop");
    EXPECT_EQ(FolderOfPath("kick.wav"), "");
    EXPECT_EQ(FolderOfPath("C:\\a\\b.wav"), "C:\\a");
    char name[64];
    GetFileName("D:/x/y:z.wav", name, sizeof name);
    EXPECT_STREQ(name, "z.wav");

    // The folder of a relative path resolves against the base folder; the path is not changed.
    char path[kKovaPathFieldSize] = "/Samples/kick.wav";
    char folder[kKovaDialogPathSize];
    ASSERT_TRUE(GetSampleFolder(path, "D:\\Base", folder, sizeof folder));
    EXPECT_STREQ(folder, "D:\\Base/Samples\\");
    EXPECT_STREQ(path, "/Samples/kick.wav");
    char full[kKovaPathFieldSize];
    ASSERT_TRUE(ResolveSamplePath(path, "D:\\Base", full, sizeof full));
    EXPECT_STREQ(full, "D:\\Base/Samples/kick.wav");
    ASSERT_TRUE(GetSampleFolder("Kick", "D:\\Base", folder, sizeof folder));
    EXPECT_STREQ(folder, ""); // a factory name has no folder
    // A result of 256 bytes or more is refused, not cut.
    const std::string longName = "/" + std::string(250, 'x') + ".wav";
    EXPECT_FALSE(ResolveSamplePath(longName.c_str(), "D:\\Base", full, sizeof full));
    EXPECT_STREQ(full, "");
}

TEST(SampleFiles, FolderListingKeepsSampleFilesOnly)
{
    struct Case {
        const char* name;
        bool listed;
    } cases[] = {{"loop.WAV", true},  {"loop.aiff", true},    {"a.mp3", true},  {"b.MP3", true},   {"c.aif", true},
                 {"loop.Wav", false}, {"loop.wav.bak", false}, {"noext", false}, {".", false},       {"..", false},
                 {"x.AIFF", true},    {"y.ist", false}};
    for (const Case& c : cases)
        EXPECT_EQ(IsSampleFileName(c.name), c.listed) << c.name;
}

TEST(SampleFiles, BrowsingStaysAtTheEnds)
{
    const std::vector<std::string> names = {"a.wav", "b.wav", "c.wav"};
    const char* folder = "D:\\S\\";
    struct Case {
        const char* current;
        bool next;
        int expected;
    } cases[] = {
        {"D:\\S\\a.wav", true, 1},  {"D:\\S\\c.wav", true, 2},   {"D:\\S\\c.wav", false, 1},
        {"D:\\S\\a.wav", false, 0}, {"D:\\S\\zz.wav", true, 0},  {"D:\\S\\zz.wav", false, 2},
        {"D:/S/b.wav", true, 2}, // either separator names the same file
    };
    for (const Case& c : cases)
        EXPECT_EQ(BrowseSampleIndex(names, folder, c.current, c.next), c.expected) << c.current << c.next;
    EXPECT_EQ(BrowseSampleIndex({}, folder, "D:\\S\\a.wav", true), -1);
}

TEST(SampleFiles, NoteNames)
{
    struct Case {
        int note;
        const char* text;
    } names[] = {{60, "C4"}, {61, "C#4"}, {0, "C-1"}, {1, "C#-1"}, {58, "A#3"}, {127, "G9"}, {36, "C2"}};
    char text[8];
    for (const Case& c : names) {
        FormatNoteName(c.note, text, sizeof text);
        EXPECT_STREQ(text, c.text);
        EXPECT_EQ(ParseNoteName(c.text), c.note) << c.text;
    }
    struct Parse {
        const char* text;
        int note;
    } parses[] = {{"c4", 60}, {"a#3", 58}, {"A", -1}, {"", -1}, {"H4", -1}, {"A9", -1}, {"G#9", -1},
                  {"C-1", 0}, {"E-", 4},   {"#4", -1}, {"B", -1}};
    for (const Parse& p : parses)
        EXPECT_EQ(ParseNoteName(p.text), p.note) << p.text;
}

TEST(SampleFiles, WaveFileOfTheWindow)
{
    std::vector<int16_t> data(44100);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = (int16_t)(i % 30000);
    std::vector<uint8_t> out;
    ASSERT_TRUE(BuildWaveFile(data.data(), 44100, 0.25f, 0.75f, 48000, out));
    ASSERT_EQ(out.size(), 46u + 2 * 22050);
    auto u32 = [&](size_t at) { return (uint32_t)(out[at] | out[at + 1] << 8 | out[at + 2] << 16 | (uint32_t)out[at + 3] << 24); };
    auto u16 = [&](size_t at) { return (uint32_t)(out[at] | out[at + 1] << 8); };
    EXPECT_EQ(std::memcmp(&out[0], "RIFF", 4), 0);
    EXPECT_EQ(u32(4), out.size() - 8);
    EXPECT_EQ(std::memcmp(&out[8], "WAVEfmt ", 8), 0);
    EXPECT_EQ(u32(16), 18u);
    EXPECT_EQ(u16(20), 1u);
    EXPECT_EQ(u16(22), 1u);
    EXPECT_EQ(u32(24), 48000u);
    EXPECT_EQ(u32(28), 96000u);
    EXPECT_EQ(u16(32), 2u);
    EXPECT_EQ(u16(34), 16u);
    EXPECT_EQ(u16(36), 0u);
    EXPECT_EQ(std::memcmp(&out[38], "data", 4), 0);
    EXPECT_EQ(u32(42), 44100u);
    EXPECT_EQ((int16_t)u16(46), data[11025]);
    EXPECT_EQ((int16_t)u16(out.size() - 2), data[11025 + 22049]);
    // An empty window writes nothing; a window past the sample is held to it.
    EXPECT_FALSE(BuildWaveFile(data.data(), 44100, 0.5f, 0.5f, 44100, out));
    EXPECT_TRUE(BuildWaveFile(data.data(), 44100, 0.5f, 3.0f, 44100, out));
    EXPECT_EQ(out.size(), 46u + 2 * 22050);
}

// ---------------------------------------------------------------- the waveform view
KovaWaveGeometry View(int32_t length)
{
    KovaWaveGeometry g;
    g.width = 400;
    g.height = 92;
    g.sampleLength = length;
    g.Derive();
    return g;
}

TEST(WaveGeometry, DerivedValues)
{
    // Shorter than the width: one frame per pixel, never a read past the sample.
    KovaWaveGeometry s = View(100);
    EXPECT_DOUBLE_EQ(s.spp, 1.0);
    EXPECT_FLOAT_EQ(s.zoom, 0.25f);
    EXPECT_EQ(s.FirstFrame(), 0);
    EXPECT_EQ(s.FramesShown(), 100);
    EXPECT_FLOAT_EQ(s.scroll, 0.0f);
    // Zooming in twice keeps the centre at 0.5.
    KovaWaveGeometry g = View(400 * 10);
    EXPECT_DOUBLE_EQ(g.spp, 10.0);
    g.Zoom(true);
    EXPECT_FLOAT_EQ(g.scroll, 0.25f);
    EXPECT_FLOAT_EQ(g.zoom, 2.0f);
    g.Zoom(true);
    EXPECT_FLOAT_EQ(g.scroll, 0.375f);
    EXPECT_FLOAT_EQ(g.zoom, 4.0f);
    EXPECT_EQ(g.FirstFrame(), 1500);
    EXPECT_EQ(g.FramesShown(), 1000);
    // Zooming out past the whole sample stops at zoom 1; scrolling stops at the end.
    g.Zoom(false), g.Zoom(false), g.Zoom(false);
    EXPECT_FLOAT_EQ(g.zoom, 1.0f);
    EXPECT_FLOAT_EQ(g.scroll, 0.0f);
    g.Zoom(true);
    for (int i = 0; i < 100; ++i)
        g.Step(true);
    EXPECT_FLOAT_EQ(g.scroll, 0.5f);
    EXPECT_EQ(g.FirstFrame() + g.FramesShown(), 4000);
    // The thumb: half the track at zoom 2, at least 8 pixels.
    EXPECT_EQ(g.ThumbLength(), (400 - 88) / 2);
    EXPECT_EQ(g.ThumbStart(), (int)((400 - 88) * 0.5f + 22));
    KovaWaveGeometry tiny = View(1 << 24);
    tiny.zoom = 4096.0f;
    tiny.Derive();
    EXPECT_EQ(tiny.ThumbLength(), 8);
}

TEST(WaveGeometry, MarkerDrags)
{
    KovaWaveGeometry g = View(4000);
    g.begin = 0.2f;
    g.end = 0.4f;
    EXPECT_EQ(g.GrabAt(75), KovaWaveGeometry::Grab::Begin);   // xb = 80
    EXPECT_EQ(g.GrabAt(155), KovaWaveGeometry::Grab::End);    // xe = 160
    EXPECT_EQ(g.GrabAt(120), KovaWaveGeometry::Grab::Whole);
    EXPECT_EQ(g.GrabAt(60), KovaWaveGeometry::Grab::None);
    EXPECT_EQ(g.GrabAt(200), KovaWaveGeometry::Grab::None);
    // The begin marker stops at the end marker, the end marker at 1.
    g.Move(KovaWaveGeometry::Grab::Begin, 200);
    EXPECT_FLOAT_EQ(g.begin, 0.4f);
    g.Move(KovaWaveGeometry::Grab::End, 1000);
    EXPECT_FLOAT_EQ(g.end, 1.0f);
    // The whole selection keeps its width and drops a move past an edge.
    g.begin = 0.6f;
    g.end = 0.9f;
    g.Move(KovaWaveGeometry::Grab::Whole, 20);
    EXPECT_NEAR(g.begin, 0.65f, 1e-6);
    EXPECT_NEAR(g.end, 0.95f, 1e-6);
    g.Move(KovaWaveGeometry::Grab::Whole, 40);
    EXPECT_NEAR(g.begin, 0.65f, 1e-6);
    EXPECT_NEAR(g.end, 0.95f, 1e-6);
    // Right-click places the end, with the left button the begin, each within the other.
    g.SetEndAt(100);
    EXPECT_FLOAT_EQ(g.end, 0.65f);
    g.SetBeginAt(-50);
    EXPECT_FLOAT_EQ(g.begin, 0.0f);
    g.SetEndAt(1000);
    EXPECT_FLOAT_EQ(g.end, 1.0f);
}

TEST(WaveHandOff, DrawingSkipsWhileTheLoaderHoldsItAndTheLoaderWaitsForADraw)
{
    KovaSampleHandOff h;
    const int16_t first[4] = {1, 2, 3, 4}, second[2] = {5, 6};
    auto install = [&](const int16_t* d, int32_t n) {
        return h.TryInstall([&](const int16_t*& data, int32_t& length, bool& stereo) {
            data = d;
            length = n;
            stereo = false;
        });
    };
    ASSERT_TRUE(install(first, 4));
    std::atomic<int> phase{0};
    std::thread loader([&] {
        h.BeginChange();
        phase.store(1);
        while (phase.load() != 2)
            std::this_thread::yield();
        h.EndChange(second, 2, true);
        phase.store(3);
    });
    while (phase.load() != 1)
        std::this_thread::yield();
    // While the loader changes the sample, a draw and an install skip at once.
    EXPECT_TRUE(h.Loading());
    EXPECT_FALSE(h.TryBeginDraw());
    EXPECT_FALSE(install(first, 4));
    phase.store(2);
    loader.join();
    ASSERT_TRUE(h.TryBeginDraw());
    EXPECT_EQ(h.data, second);
    EXPECT_EQ(h.length, 2);
    EXPECT_TRUE(h.stereo);

    // A loader that comes during a draw waits for its end, and only for that.
    std::atomic<bool> changed{false};
    std::thread late([&] {
        h.BeginChange();
        changed.store(true);
        h.EndChange(nullptr, 0, false);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(changed.load());
    EXPECT_EQ(h.data, second); // the draw still reads what it began with
    h.EndDraw();
    late.join();
    EXPECT_TRUE(changed.load());
    ASSERT_TRUE(h.TryBeginDraw());
    EXPECT_EQ(h.data, nullptr);
    EXPECT_EQ(h.length, 0);
    h.EndDraw();
}

// ---------------------------------------------------------------- KovaDrums' tag map
TEST(DrumTags, MapToParameters)
{
    using namespace drumtags;
    struct Case {
        int32_t tag;
        int32_t selected;
        int32_t parameter;
    } cases[] = {
        {StripTag(3, kLevel), 0, 46},     {StripTag(0, kVTune), 0, 7},      {StripTag(0, kTune), 5, 5},
        {StripTag(0, kVLevel), 0, 6},     {StripTag(7, kPan), 0, 107},      {StripTag(1, kSend1), 0, 18},
        {StripTag(1, kSend2), 0, 19},     {StripTag(2, kMute), 0, 44},      {StripTag(2, kSteps), 0, -1},
        {StripTag(2, kRandom), 0, -1},    {StripTag(2, kSelect), 0, -1},    {StripTag(2, kLabel), 0, -1},
        {kReverse, 2, 39},                {kDecay, 0, 8},                   {kLoop, 7, 115},
        {kWave, 2, -1},                   {kSwing, 0, -1},                  {0x1FFF, 0, -1},
        {0x10100, 0, -1},                 {kLoop, 8, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DrumTagToParameter(c.tag, c.selected), c.parameter) << std::hex << c.tag;
}

// ---------------------------------------------------------------- KovaSampler's rules
TEST(SamplerEditorRules, TagMap)
{
    struct Case {
        int32_t tag, slot, parameter;
    } cases[] = {{5, 0, 5},   {5, 3, 62},   {0, 2, 38},  {18, 15, 303}, {19, 0, -1},
                 {20, 1, -1}, {30, 1, -1},  {-1, 0, -1}, {5, 16, -1},   {5, -1, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(sampler::SamplerTagToParameter(c.tag, c.slot), c.parameter) << c.tag << " " << c.slot;
}

TEST(SamplerEditorRules, AddAndRemoveSlots)
{
    sampler::SamplerEngine engine("", nullptr);
    ASSERT_EQ(engine.SlotsInUse(), 1);
    bool removed = true;
    EXPECT_EQ(sampler::RemoveSlotAndSelect(engine, 0, removed), 0); // the only slot stays
    EXPECT_FALSE(removed);
    int32_t sel = 0;
    for (int i = 1; i < sampler::kSlotCount; ++i) {
        sel = sampler::AddSlotAndSelect(engine, sel);
        EXPECT_EQ(sel, i); // the new slot is selected
    }
    EXPECT_EQ(engine.SlotsInUse(), 16);
    EXPECT_EQ(sampler::AddSlotAndSelect(engine, 4), 4); // sixteen in use: nothing added
    EXPECT_EQ(engine.SlotsInUse(), 16);
    // Removing selects the new last slot in use.
    EXPECT_EQ(sampler::RemoveSlotAndSelect(engine, 3, removed), 14);
    EXPECT_TRUE(removed);
    EXPECT_EQ(engine.SlotsInUse(), 15);
    EXPECT_EQ(sampler::RemoveSlotAndSelect(engine, 20, removed), 20);
    EXPECT_FALSE(removed);
}

} // namespace
