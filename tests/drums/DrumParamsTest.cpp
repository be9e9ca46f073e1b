// Parameter names, display texts and set effects; programs and chunks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "tests/drums/DrumTestUtil.h"

namespace {

// Drives a KovaDrums instance through its VST 2 calls and compares the answers with fixed texts,
// values and byte counts. Parameter indices run channel by channel, fifteen kinds to a channel,
// and a set goes to two places: the live set that getParameter reads and the current program. A
// chunk carries either one program or the whole bank with its notes, and a loaded bank stays out
// of the live set until setProgram is called. The tests work on a DrumRig, except the entry test,
// which goes through KovaPluginMain with a host that records its calls in a shared list.
std::string Name(KovaDrums& d, int index)
{
    char text[256];
    // The fill shows whether the plug-in writes the terminator itself: the empty name expected for
    // index 120 comes out only if the first byte is set to zero.
    std::memset(text, 'x', sizeof text);
    d.getParameterName(index, text);
    return text;
}

std::string Display(KovaDrums& d, int index)
{
    char text[256];
    std::memset(text, 'x', sizeof text);
    d.getParameterDisplay(index, text);
    return text;
}

TEST(DrumParams, NamesAndDisplayTexts)
{
    DrumRig rig;
    KovaDrums& d = *rig.drums;
    EXPECT_EQ(Name(d, 16), "2 Level");
    // Index 36 is channel 2, kind 6, and names count channels from 1, hence the 3. The last
    // parameter is 7 * 15 + 14 = 119.
    EXPECT_EQ(Name(d, 2 * 15 + 6), "3 LevelVelocity");
    EXPECT_EQ(Name(d, 119), "8 Mute");
    EXPECT_EQ(Name(d, 120), "");
    EXPECT_EQ(Name(d, -1), "");

    // The text depends on the kind. Pan maps 0..1 to -1..1, so 0.25 gives 2 * 0.25 - 1 = -0.50;
    // the random preset drops its fraction, so 2.7 gives 2; Mute at exactly 0.5 is still off.
    struct Case {
        int kind;
        float value;
        const char* text;
    } cases[] = {
        {kDrumMute, 0.5f, "off"},       {kDrumMute, 1.0f, "on"},         {kDrumMute, 0.0f, "off"},
        {kDrumPan, 0.25f, "-0.50"},     {kDrumTune, 1.0f, "1.00"},       {kDrumRandomPreset, -1.0f, "-1"},
        {kDrumRandomPreset, 2.7f, "2"}, {kDrumLevel, 0.869176f, "0.87"}, {kDrumDecay, 0.0f, "0.00"},
    };
    for (const Case& k : cases) {
        d.setParameter(3 * kDrumKinds + k.kind, k.value);
        EXPECT_EQ(Display(d, 3 * kDrumKinds + k.kind), k.text) << k.kind << " " << k.value;
    }
    EXPECT_EQ(Display(d, 500), "");
}

TEST(DrumParams, WaveDisplayIsTheFileNameWithinTheHostText)
{
    DrumRig rig;
    std::string longName(60, 'k');
    rig.drums->SetLivePath(1, ("C:\\Samples\\" + longName + ".wav").c_str());
    std::string text = Display(*rig.drums, 1 * kDrumKinds);
    // The sixty letters are cut so that the terminator still fits the host's text field.
    EXPECT_EQ(text, std::string(KovaEffect::kParamTextSize - 1, 'k'));
    EXPECT_EQ(Display(*rig.drums, 0), "Kick");
}

TEST(DrumParams, SetEffects)
{
    DrumRig rig;
    KovaDrums& d = *rig.drums;
    // WaveBegin above WaveEnd raises the live WaveEnd only.
    d.setParameter(kDrumWaveEnd, 0.5f);
    d.setParameter(kDrumWaveBegin, 0.8f);
    EXPECT_FLOAT_EQ(d.getParameter(kDrumWaveEnd), 0.8f);
    // Program values are indexed by kind minus one, then by channel, because kind 0 is a path and
    // has no slot among the numbers.
    EXPECT_FLOAT_EQ(d.Program(0).values[kDrumWaveEnd - 1][0], 0.5f);
    EXPECT_FLOAT_EQ(d.Program(0).values[kDrumWaveBegin - 1][0], 0.8f);

    // Kind 0 has no value; indices outside the channels, negative and protocol ones are not parameters.
    EXPECT_EQ(d.getParameter(0), 0.0f);
    void* before = nullptr;
    std::vector<uint8_t> snap;
    int n = d.getChunk(&before, true);
    // The chunk memory belongs to the plug-in, so the bytes are copied before the next getChunk
    // call can overwrite them.
    snap.assign((uint8_t*)before, (uint8_t*)before + n);
    // 120 is the first index after the last channel. The two small negative ones differ because
    // division rounds toward zero: -1 / 15 is channel 0 with remainder -1, while -15 / 15 is
    // channel -1 with remainder 0.
    for (int index : {120, 0x100000, 0x110001, -1, -15, 0x200000})
        d.setParameter(index, 0.25f);
    void* after = nullptr;
    ASSERT_EQ(d.getChunk(&after, true), n);
    EXPECT_EQ(std::memcmp(after, snap.data(), (size_t)n), 0);

    // Every set lands in the current program too.
    d.setProgram(2);
    d.setParameter(5 * kDrumKinds + kDrumTune, 0.75f);
    EXPECT_FLOAT_EQ(d.Program(2).values[kDrumTune - 1][5], 0.75f);
    EXPECT_FLOAT_EQ(d.getParameter(5 * kDrumKinds + kDrumTune), 0.75f);
}

std::vector<std::pair<VstInt32, AEffect*>> g_hostCalls;

// Answers 0 to whatever is not the version request. For the process level this means unknown, so
// the plug-in learns nothing about the calling thread from this host.
VstIntPtr VSTCALLBACK RecordingHost(AEffect* e, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    g_hostCalls.push_back({opcode, e});
    return opcode == audioMasterVersion ? 2400 : 0;
}

// The entry point asks the host its version and nothing else before it returns the effect, so a
// host that looks the effect up in its callback knows every effect it is asked about.
TEST(DrumEntry, AsksTheHostOnlyItsVersionBeforeReturningTheEffect)
{
    InstallFactoryResources();
    g_hostCalls.clear();
    AEffect* a = KovaPluginMain(RecordingHost, [](audioMasterCallback h) -> AudioEffect* { return new KovaDrums(h); });
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(g_hostCalls.size(), 1u);
    EXPECT_EQ(g_hostCalls[0].first, audioMasterVersion);
    // Switched on, a Wave set asks which thread calls, about the effect returned.
    a->dispatcher(a, effMainsChanged, 0, 1, nullptr, 0.0f);
    a->setParameter(a, kDrumWave, 0.0f);
    auto asked = std::find_if(g_hostCalls.begin(), g_hostCalls.end(),
                              [](const auto& c) { return c.first == audioMasterGetCurrentProcessLevel; });
    ASSERT_NE(asked, g_hostCalls.end());
    EXPECT_EQ(asked->second, a);
    // Switching off comes before closing, and the pointer is not used after effClose, which ends
    // the effect's life.
    a->dispatcher(a, effMainsChanged, 0, 0, nullptr, 0.0f);
    a->dispatcher(a, effClose, 0, 0, nullptr, 0.0f);
}

TEST(DrumPrograms, FactoryKits)
{
    DrumRig rig;
    KovaDrums& d = *rig.drums;
    char name[64];
    for (int p = 0; p < kDrumPrograms; ++p) {
        ASSERT_TRUE(d.getProgramNameIndexed(0, p, name));
        EXPECT_EQ(std::string(name), "Kit " + std::to_string(p + 1));
    }
    EXPECT_FALSE(d.getProgramNameIndexed(0, 8, name));
    EXPECT_EQ(d.getProgram(), 0);
    EXPECT_EQ(d.LivePath(1), "Snare 1");
    // Without the bank the kits keep their defaults.
    DrumRig bare(false);
    ASSERT_TRUE(bare.drums->getProgramNameIndexed(0, 0, name));
    EXPECT_STREQ(name, "--------");
    // Channel 2 falls back to factory sound 2, which is Snare 1; the first kit has that sound on
    // channel 1 instead.
    EXPECT_EQ(bare.drums->LivePath(2), "Snare 1") << "the factory name of an empty path";
    EXPECT_FLOAT_EQ(bare.drums->getParameter(kDrumLevel), 0.869176f);
}

TEST(DrumChunks, SizesAndRoundTrip)
{
    DrumRig rig;
    KovaDrums& d = *rig.drums;
    void* data = nullptr;
    // 8 notes of 4 bytes make 32, and each of the 8 programs takes a 24-byte name and 8 records of
    // 312 bytes: 32 + 8 * (24 + 2496) = 20192. A record is a 256-byte path and 14 floats.
    ASSERT_EQ(d.getChunk(&data, false), 20192);
    float notes[8];
    std::memcpy(notes, data, sizeof notes);
    for (int c = 0; c < 8; ++c)
        EXPECT_EQ(notes[c], 36.0f + c);
    ASSERT_EQ(d.getChunk(&data, true), 2496);

    // A preset: edit, save, change, restore.
    d.setParameter(4 * kDrumKinds + kDrumPan, 0.1f);
    d.setParameter(4 * kDrumKinds + kDrumMute, 1.0f);
    d.SetLivePath(4, "Ride");
    // The path has to be in place before this call, since a Wave set carries only a number and no
    // path of its own.
    d.setParameter(4 * kDrumKinds + kDrumWave, 0);
    std::vector<uint8_t> preset;
    int n = d.getChunk(&data, true);
    preset.assign((uint8_t*)data, (uint8_t*)data + n);
    // Another program is selected so that the restored values can come only from the chunk. The
    // preset then lands in program 1, the current one, not in program 0 where it was saved.
    d.setProgram(1);
    EXPECT_EQ(d.setChunk(preset.data(), (VstInt32)preset.size(), true), 1);
    EXPECT_EQ(d.LivePath(4), "Ride");
    EXPECT_FLOAT_EQ(d.getParameter(4 * kDrumKinds + kDrumPan), 0.1f);
    EXPECT_EQ(d.getParameter(4 * kDrumKinds + kDrumMute), 1.0f);
    EXPECT_STREQ(d.Program(1).paths[4], "Ride");
    EXPECT_EQ(d.Voice(4).sampleIndex.load(), 12);

    // The bank round-trips into a fresh instance.
    d.setProgramName((char*)"My kit");
    // The new name and the edits above make this bank differ from the factory one, so an instance
    // that ignored the chunk would fail the byte comparison.
    std::vector<uint8_t> bank;
    n = d.getChunk(&data, false);
    bank.assign((uint8_t*)data, (uint8_t*)data + n);
    DrumRig other;
    EXPECT_EQ(other.drums->setChunk(bank.data(), (VstInt32)bank.size(), false), 1);
    void* again = nullptr;
    ASSERT_EQ(other.drums->getChunk(&again, false), n);
    EXPECT_EQ(std::memcmp(again, bank.data(), bank.size()), 0);
}

TEST(DrumChunks, OlderLayoutsLoad)
{
    DrumRig rig;
    KovaDrums& d = *rig.drums;
    // A 2464-byte preset: 308-byte records, no Mute; Mute keeps its value.
    std::vector<uint8_t> old(2464, 0);
    for (int c = 0; c < 8; ++c) {
        uint8_t* r = old.data() + c * 308;
        std::strcpy((char*)r, "Claps");
        // Kinds 1 to 13 fill bytes 256 to 307 of the record; kind 14, Mute, would start at 308,
        // where the next record begins.
        for (int k = 1; k <= 13; ++k) {
            // The values differ by kind and channel, so a shifted record shows up: kind 3 on
            // channel 2 holds 0.3 + 0.02 = 0.32. The remainder keeps kinds 10 and up below 1 too.
            float v = k == kDrumRandomPreset ? 3.0f : 0.1f * (float)(k % 10) + 0.01f * c;
            std::memcpy(r + 256 + 4 * (k - 1), &v, 4);
        }
    }
    // Only channel 2 is muted before the load, which tells a kept Mute from one that was reset or
    // set everywhere.
    d.setParameter(2 * kDrumKinds + kDrumMute, 1.0f);
    ASSERT_EQ(d.setChunk(old.data(), 2464, true), 1);
    for (int c = 0; c < 8; ++c) {
        EXPECT_EQ(d.LivePath(c), "Claps");
        EXPECT_FLOAT_EQ(d.getParameter(c * kDrumKinds + kDrumLevel), 0.1f + 0.01f * c);
        EXPECT_FLOAT_EQ(d.getParameter(c * kDrumKinds + kDrumRandomPreset), 3.0f);
        EXPECT_EQ(d.getParameter(c * kDrumKinds + kDrumMute), c == 2 ? 1.0f : 0.0f);
        EXPECT_EQ(d.Voice(c).sampleIndex.load(), 6);
    }

    // A 19936-byte bank: notes, names and 308-byte records 2488 apart.
    std::vector<uint8_t> bank(19936, 0);
    for (int c = 0; c < 8; ++c) {
        float note = 60.0f + c;
        std::memcpy(bank.data() + 4 * c, &note, 4);
    }
    for (int p = 0; p < 8; ++p) {
        // A program takes 24 + 8 * 308 = 2488 bytes here, and 32 + 8 * 2488 gives the 19936.
        uint8_t* at = bank.data() + 32 + p * 2488;
        std::memset(at, 'N', 24); // no terminator: cut to 23
        for (int c = 0; c < 8; ++c) {
            std::strcpy((char*)at + 24 + c * 308, "Block");
            float tune = 0.25f;
            std::memcpy(at + 24 + c * 308 + 256 + 4 * (kDrumTune - 1), &tune, 4);
        }
    }
    d.setProgram(2);
    float liveTune = d.getParameter(kDrumTune);
    ASSERT_EQ(d.setChunk(bank.data(), 19936, false), 1);
    EXPECT_EQ(d.Note(7), 67.0f);
    EXPECT_EQ(std::string(d.Program(5).name), std::string(23, 'N'));
    EXPECT_STREQ(d.Program(5).paths[3], "Block");
    EXPECT_FLOAT_EQ(d.getParameter(kDrumTune), liveTune) << "the live set waits for setProgram";
    // Program 2 is already current, but selecting it again is what copies the loaded values into
    // the live set.
    d.setProgram(2);
    EXPECT_FLOAT_EQ(d.getParameter(kDrumTune), 0.25f);
    EXPECT_EQ(d.LivePath(0), "Block");
}

TEST(DrumChunks, OtherSizesChangeNothing)
{
    DrumRig rig;
    KovaDrums& d = *rig.drums;
    void* data = nullptr;
    int n = d.getChunk(&data, false);
    std::vector<uint8_t> bank((uint8_t*)data, (uint8_t*)data + n);
    n = d.getChunk(&data, true);
    std::vector<uint8_t> preset((uint8_t*)data, (uint8_t*)data + n);

    // The buffer is as long as the largest size tried, so a size accepted by mistake would still
    // be read within bounds. The two valid sizes appear below with the wrong kind of chunk, since
    // 20192 fits only a bank and 2496 only a preset.
    std::vector<uint8_t> junk(20192, 0xFF);
    struct Case {
        int size;
        bool isPreset;
    } cases[] = {{2500, true},  {2500, false}, {256, true}, {256, false},  {20192, true},
                 {2496, false}, {0, true},     {-5, false}, {19937, false}};
    for (const Case& k : cases)
        EXPECT_EQ(d.setChunk(junk.data(), k.size, k.isPreset), 0) << k.size;
    EXPECT_EQ(d.setChunk(nullptr, 2496, true), 0);
    ASSERT_EQ(d.getChunk(&data, false), (int)bank.size());
    EXPECT_EQ(std::memcmp(data, bank.data(), bank.size()), 0);
    ASSERT_EQ(d.getChunk(&data, true), (int)preset.size());
    EXPECT_EQ(std::memcmp(data, preset.data(), preset.size()), 0);
}

TEST(DrumChunks, HostileValuesAreBounded)
{
    DrumRig rig;
    // The 256 letters of the path are cut to 255, and that name must count as unreadable here. If
    // the file were merely missing, the channel would take its factory name and the path length
    // could not be checked.
    rig.files.unreadable.insert(std::string(255, 'a'));
    KovaDrums& d = *rig.drums;
    std::vector<uint8_t> preset(2496, 0);
    for (int c = 0; c < 8; ++c) {
        uint8_t* r = preset.data() + c * 312;
        std::memset(r, 'a', 256); // an unterminated path
        // The first value is Level, where 1e30 is limited to 1. Limiting and ignoring are
        // different outcomes: a number too large or too small goes to the nearest bound, a NaN
        // leaves the old value.
        const float values[14] = {1e30f, -7.0f, std::nanf(""), 50.0f, 9.0f, 1, 0, 1, 0, 0, 5.0f, 9.0f, -1, 0};
        std::memcpy(r + 256, values, sizeof values);
    }
    ASSERT_EQ(d.setChunk(preset.data(), 2496, true), 1);
    EXPECT_EQ(d.LivePath(0).size(), 255u);
    EXPECT_EQ(d.getParameter(kDrumLevel), 1.0f);
    EXPECT_EQ(d.getParameter(kDrumPan), 0.0f);
    EXPECT_EQ(d.getParameter(kDrumEffect1), 0.0f) << "a non-number is ignored";
    EXPECT_EQ(d.getParameter(kDrumWaveBegin), 1.0f);
    EXPECT_EQ(d.getParameter(kDrumWaveEnd), 1.0f);
    // The unreadable path keeps the previous sample (Kick); the bank notes stay keys.
    EXPECT_EQ(d.Voice(0).sampleIndex.load(), 0);
    std::vector<uint8_t> bank(20192, 0);
    // 1e9 becomes key 127 and -4 becomes key 0, while the NaN leaves channel 2 on its earlier
    // note, 36 + 2 = 38.
    const float notes[8] = {1e9f, -4.0f, std::nanf(""), 40, 41, 42, 43, 44};
    std::memcpy(bank.data(), notes, sizeof notes);
    ASSERT_EQ(d.setChunk(bank.data(), 20192, false), 1);
    EXPECT_EQ(d.Note(0), 127.0f);
    EXPECT_EQ(d.Note(1), 0.0f);
    EXPECT_EQ(d.Note(2), 38.0f);
}

} // namespace
