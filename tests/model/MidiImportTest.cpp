// MIDI file import: time scale, tempo warp, note pairing, refused and malformed files, and whole
// files written here by a small Standard MIDI File writer.
#include "DocumentFixture.h"
#include "MidiWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <filesystem>
#include <string>
#include <vector>

#include "host/engine/Audio.h"
#include "host/model/MidiImport.h"

using namespace docfix;

namespace {

using namespace midiwriter;

class MidiImport : public ::testing::Test {
  protected:
    void SetUp() override
    {
        SetHostGuiThread();
        SetAudio(&audio);
        strip = new CInstrument;
        strip->selectedPattern = 2;
        path = (std::filesystem::temp_directory_path() / "kova-import.mid").string();
    }
    void TearDown() override
    {
        FreeStrip(strip);
        FreeAllRetired();
        SetAudio(nullptr);
        std::remove(path.c_str());
    }
    bool Import(const Bytes& bytes)
    {
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f)
            return false;
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        return ImportMidiFile(strip, path.c_str());
    }
    struct N {
        float start, length;
        int key;
    };
    std::vector<N> Notes() const
    {
        std::vector<N> out;
        for (const CNote* n : strip->patterns[2]->notes)
            out.push_back({n->start, n->length, n->key});
        return out;
    }

    QuietShell shell;
    CAudio audio;
    CInstrument* strip = nullptr;
    std::string path;
};

} // namespace

TEST_F(MidiImport, TicksBecomeStepsAndTheLengthCoversTheNotes)
{
    strip->stepNumber = 256;
    Track t;
    t.On(96, 0, 60).Off(24, 0, 60).On(0, 0, 62).Off(1404, 0, 62).End(); // ends at tick 1524 = step 63.5
    ASSERT_TRUE(Import(File(96, {t})));
    auto notes = Notes();
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_FLOAT_EQ(notes[0].start, 4.0f);
    EXPECT_FLOAT_EQ(notes[0].length, 1.0f);
    EXPECT_FLOAT_EQ(notes[1].start + notes[1].length, 63.5f);
    EXPECT_EQ(strip->patterns[2]->stepCount, 79);
    EXPECT_EQ(strip->stepNumber, 79) << "raised to the pattern";
    strip->stepNumber = 256;
    Track shortOne;
    shortOne.On(0, 0, 60).Off(96, 0, 60).End();
    ASSERT_TRUE(Import(File(96, {shortOne})));
    EXPECT_EQ(strip->patterns[2]->stepCount, 20);
    EXPECT_EQ(strip->stepNumber, 64) << "set to 64 first, raised only by the pattern";
    EXPECT_EQ(strip->patterns[0]->notes.size(), 0u) << "only the selected pattern";
}

TEST_F(MidiImport, PairingTable)
{
    struct Row {
        const char* what;
        int midiInChannel; // 0 off, 1 omni, 2.. channel 1..
        std::vector<std::pair<bool, std::pair<int, int>>> events; // on?, (channel, key), one tick apart
        std::vector<std::pair<float, float>> notes;              // start, length
    } rows[] = {
        {"same channel, omni", 1, {{true, {2, 60}}, {false, {2, 60}}}, {{0.25f, 0.25f}}},
        {"same channel, filter on it", 4, {{true, {2, 60}}, {false, {2, 60}}}, {{0.25f, 0.25f}}},
        {"filter on another channel", 5, {{true, {2, 60}}, {false, {2, 60}}}, {}},
        {"off on another channel pairs nothing", 1, {{true, {2, 60}}, {false, {4, 60}}}, {}},
        {"oldest first", 1, {{true, {0, 60}}, {true, {0, 60}}, {false, {0, 60}}, {false, {0, 60}}},
         {{0.25f, 0.5f}, {0.5f, 0.5f}}},
        {"never ended", 0, {{true, {0, 60}}}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        strip->midiInChannel = row.midiInChannel;
        Track t;
        for (const auto& [on, ck] : row.events)
            on ? t.On(6, ck.first, ck.second) : t.Off(6, ck.first, ck.second);
        t.End();
        ASSERT_TRUE(Import(File(96, {t})));
        auto notes = Notes();
        ASSERT_EQ(notes.size(), row.notes.size());
        // Among equal starts the later read stands first; starts here differ.
        for (size_t i = 0; i < notes.size(); ++i) {
            EXPECT_FLOAT_EQ(notes[i].start, row.notes[i].first);
            EXPECT_FLOAT_EQ(notes[i].length, row.notes[i].second);
        }
    }
}

TEST_F(MidiImport, TempoWarpTable)
{
    audio.tempo = 120.0f;
    struct Row {
        const char* what;
        std::vector<std::pair<uint32_t, uint32_t>> tempos; // tick, microseconds a quarter
        uint32_t onTick, lengthTicks;
        float start, length;
    } rows[] = {
        {"no tempo: ticks as they are", {}, 8 * 24, 2 * 24, 8.0f, 2.0f},
        {"60 at 0, 120 at 16", {{0, 1000000}, {16 * 24, 500000}}, 8 * 24, 2 * 24, 16.0f, 4.0f},
        {"after the 120 point", {{0, 1000000}, {16 * 24, 500000}}, 20 * 24, 24, 36.0f, 1.0f},
        {"before a single late point", {{16 * 24, 1000000}}, 8 * 24, 2 * 24, 8.0f, 2.0f},
        {"after the last point, warped too", {{16 * 24, 1000000}}, 20 * 24, 24, 24.0f, 2.0f},
        {"zero microseconds is skipped", {{0, 0}}, 8 * 24, 24, 8.0f, 1.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Track tempo, notes;
        uint32_t at = 0;
        for (auto [tick, us] : row.tempos) {
            tempo.Tempo(tick - at, us);
            at = tick;
        }
        tempo.End();
        notes.On(row.onTick, 0, 60).Off(row.lengthTicks, 0, 60).End();
        ASSERT_TRUE(Import(File(96, {tempo, notes})));
        auto n = Notes();
        ASSERT_EQ(n.size(), 1u);
        EXPECT_FLOAT_EQ(n[0].start, row.start);
        EXPECT_FLOAT_EQ(n[0].length, row.length);
    }
}

TEST_F(MidiImport, RefusedFilesLeaveThePatternAndBrokenTracksKeepTheirNotes)
{
    Track t;
    t.On(0, 0, 60).Off(96, 0, 60).End();
    ASSERT_TRUE(Import(File(96, {t})));
    ASSERT_EQ(Notes().size(), 1u);
    strip->patterns[2]->stepCount = 33;
    Bytes trackFirst = File(96, {t});
    std::rotate(trackFirst.begin(), trackFirst.begin() + 14, trackFirst.end()); // MTrk before MThd
    for (const Bytes& refused : {File(2, {t}), File(0xE728, {t}), trackFirst}) {
        EXPECT_FALSE(Import(refused));
        EXPECT_EQ(Notes().size(), 1u);
        EXPECT_EQ(strip->patterns[2]->stepCount, 33);
    }
    // Malformed tracks: the notes completed before the fault stay.
    struct Row {
        const char* what;
        Bytes tail;
    } rows[] = {
        {"data byte above 127", {0x00, 0x90, 0xC8, 0x40}},
        {"five-byte delta", {0x81, 0x81, 0x81, 0x81, 0x01, 0x90, 0x40, 0x40}},
        {"sysex longer than the track", {0x00, 0xF0, 0x7F, 0x01}},
        {"meta longer than the track", {0x00, 0xFF, 0x01, 0x40, 0x41}},
        {"cut inside an event", {0x00, 0x90}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Track broken;
        broken.On(0, 0, 64).Off(24, 0, 64);
        broken.body.insert(broken.body.end(), row.tail.begin(), row.tail.end());
        Track next;
        next.On(0, 0, 67).Off(24, 0, 67).End();
        ASSERT_TRUE(Import(File(96, {broken, next})));
        EXPECT_EQ(Notes().size(), 2u);
    }
    // Nothing recognisable: the pattern is emptied.
    ASSERT_TRUE(Import(Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}));
    EXPECT_EQ(Notes().size(), 0u);
    EXPECT_EQ(strip->patterns[2]->stepCount, 16);
}

TEST_F(MidiImport, AWholeSongFileImportsItsNotes)
{
    // Format 1: a tempo track with names and a time signature; a bass with running status,
    // controllers, a program change and a sysex; a lead on another channel; stray bytes first.
    Track conductor;
    conductor.Meta(0, 0x03, "Song").Event(0, {0xFF, 0x58, 0x04, 4, 2, 24, 8}).Tempo(0, 500000).End();
    Track bass;
    bass.runningStatus = true;
    bass.Meta(0, 0x03, "Bass").Event(0, {0xC1, 33}).Event(0, {0xB1, 7, 100});
    bass.Delta(0);
    bass.body.insert(bass.body.end(), {0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7});
    bass.last = 0;
    for (int k = 0; k < 8; ++k)
        bass.On(k == 0 ? 0 : 60, 1, 36 + (k % 2) * 12, 110).Event(60, {0x91, uint8_t(36 + (k % 2) * 12), 0});
    bass.End();
    Track lead;
    lead.On(480, 2, 72).Event(0, {0xE2, 0, 64}).Off(240, 2, 72).On(0, 2, 76).Off(240, 2, 76).End();
    strip->midiInChannel = 1;
    ASSERT_TRUE(Import(File(480, {conductor, bass, lead}, Bytes{0, 1, 2})));
    auto notes = Notes();
    ASSERT_EQ(notes.size(), 10u);
    int bassNotes = 0;
    for (const N& n : notes)
        if (n.key == 36 || n.key == 48) {
            EXPECT_FLOAT_EQ(n.length, 0.5f);
            ++bassNotes;
        }
    EXPECT_EQ(bassNotes, 8);
    for (size_t i = 1; i < notes.size(); ++i)
        EXPECT_LE(notes[i - 1].start, notes[i].start);
    EXPECT_FLOAT_EQ(notes.back().start, 7.0f);
    EXPECT_EQ(notes.back().key, 48);
    // At step 6 the lead, read later, stands before the bass.
    const N& lead76 = notes[notes.size() - 3];
    EXPECT_EQ(lead76.key, 76);
    EXPECT_FLOAT_EQ(lead76.start, 6.0f);
    EXPECT_FLOAT_EQ(lead76.length, 2.0f);
    // Channel 3 only: the lead.
    strip->midiInChannel = 4;
    ASSERT_TRUE(Import(File(480, {conductor, bass, lead})));
    EXPECT_EQ(Notes().size(), 2u);
}

#ifdef KOVA_MIDO_SCRIPT
// Files written by another program: the distribution's MIDI library makes them (format 0 and 1,
// 96 to 960 ticks a beat, running status, tempo changes, sysex, meta and controller events) and
// says which notes it plays from them, in steps at 120 BPM.
TEST_F(MidiImport, FilesWrittenByTheDistributionsMidiLibrary)
{
    const auto dir = std::filesystem::temp_directory_path() / "kova-mido";
    std::filesystem::create_directories(dir);
    const std::string command = std::string("/usr/bin/python3 '") + KOVA_MIDO_SCRIPT + "' '" + dir.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << "python3-mido writes the files (scripts/setup.sh installs it)";
    audio.tempo = 120.0f;
    strip->midiInChannel = 1; // every channel
    auto order = [](const MidiNote& a, const MidiNote& b) {
        return a.start != b.start ? a.start < b.start : a.key < b.key;
    };
    for (const char* name : {"bass-melody", "band", "fast"}) {
        SCOPED_TRACE(name);
        std::vector<MidiNote> expected;
        std::ifstream in(dir / (std::string(name) + ".notes"));
        MidiNote n{};
        while (in >> n.start >> n.length >> n.key >> n.velocity)
            expected.push_back(n);
        ASSERT_GE(expected.size(), 7u);
        ASSERT_TRUE(ImportMidiFile(strip, (dir / (std::string(name) + ".mid")).string().c_str()));
        std::vector<MidiNote> got;
        for (const CNote* c : strip->patterns[2]->notes)
            got.push_back({c->start, c->length, c->key, c->velocity});
        // Equal starts come in the import's own order: compare both sorted by start and key.
        std::stable_sort(expected.begin(), expected.end(), order);
        std::stable_sort(got.begin(), got.end(), order);
        ASSERT_EQ(got.size(), expected.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i].start, expected[i].start, 1e-3) << i;
            EXPECT_NEAR(got[i].length, expected[i].length, 1e-3) << i;
            EXPECT_EQ(got[i].key, expected[i].key) << i;
            EXPECT_EQ(got[i].velocity, expected[i].velocity) << i;
        }
    }
    std::filesystem::remove_all(dir);
}
#endif

// A note far into a track lands exactly on its step, however many small deltas come before it.
TEST_F(MidiImport, LongTracksKeepTheirNotesOnTheirTicks)
{
    const uint32_t noteTick = 8188u * 120u; // division 480: 120 ticks a step
    Track t;
    t.runningStatus = true;
    uint32_t at = 0;
    for (; at + 7 <= noteTick; at += 7)
        t.Event(7, {0xB0, 1, uint8_t(at % 128)});
    t.On(noteTick - at, 0, 60).Off(120, 0, 60).End();
    ASSERT_TRUE(Import(File(480, {t})));
    auto notes = Notes();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].start, 8188.0f);
    EXPECT_EQ(notes[0].length, 1.0f);
}

// Files made to stall the import: every pending note-on of one key waits while note-offs of
// another key pass, and a crowd of tempo points at one time. Each imports whole and right.
TEST_F(MidiImport, CrowdedPendingNotesImportWhole)
{
    const uint32_t n = 100000;
    Track crowd;
    crowd.runningStatus = true;
    for (uint32_t k = 0; k < n; ++k)
        crowd.On(1, 0, 60);
    for (uint32_t k = 0; k < n; ++k)
        crowd.Event(1, {0x90, 61, 0}); // note-offs that end nothing
    for (uint32_t k = 0; k < n; ++k)
        crowd.Event(1, {0x90, 60, 0});
    crowd.End();
    std::vector<MidiNote> notes;
    float maxEnd = 0.0f;
    const Bytes crowdFile = File(4, {crowd});
    ASSERT_TRUE(ParseMidiFile(crowdFile.data(), crowdFile.size(), -1, 120.0f, notes, maxEnd));
    ASSERT_EQ(notes.size(), n);
    for (uint32_t k = 0; k < n; k += 9973) {
        EXPECT_EQ(notes[k].start, float(k + 1)) << k; // one tick a step
        EXPECT_EQ(notes[k].length, float(2 * n)) << "the oldest note-on ends first";
    }
    EXPECT_EQ(maxEnd, float(3 * n));
}

TEST_F(MidiImport, CrowdedTempoMapsImportWhole)
{
    // Tempo points crowded at time 0, then one at step 4; the point read later stands first.
    const uint32_t m = 200000;
    std::vector<MidiNote> notes;
    float maxEnd = 0.0f;
    Track tempo, melody;
    for (uint32_t k = 0; k < m; ++k)
        tempo.Tempo(0, 400000 + k % 100000);
    tempo.Tempo(4, 1000000).End();
    melody.On(8, 0, 60).Off(4, 0, 60).End();
    const Bytes tempoFile = File(4, {tempo, melody});
    ASSERT_TRUE(ParseMidiFile(tempoFile.data(), tempoFile.size(), -1, 120.0f, notes, maxEnd));
    const std::vector<CEventPoint*>& map = MidiTempoMap();
    ASSERT_EQ(map.size(), m + 1);
    EXPECT_FLOAT_EQ(map[0]->value, 60000000.0f / float(400000 + (m - 1) % 100000));
    EXPECT_FLOAT_EQ(map[m - 1]->value, 150.0f) << "the first one read stands last at its time";
    EXPECT_FLOAT_EQ(map[m]->time, 4.0f);
    // Steps 0..4 play at 150 BPM (the last point at 0), so the engine's 120 stretches them by 0.8;
    // then 60 BPM doubles.
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_FLOAT_EQ(notes[0].start, 4.0f * 0.8f + 4.0f * 2.0f);
    EXPECT_FLOAT_EQ(notes[0].length, 8.0f);
    // Two tempo tracks whose points interleave: by time, the later track first at equal times.
    Track a, b;
    a.Tempo(0, 1000000).Tempo(16, 500000).End(); // 60 at 0, 120 at step 16
    b.Tempo(0, 750000).Tempo(8, 600000).End();   // 80 at 0, 100 at step 8
    const Bytes two = File(4, {a, b});
    ASSERT_TRUE(ParseMidiFile(two.data(), two.size(), -1, 120.0f, notes, maxEnd));
    std::vector<std::pair<float, float>> got;
    for (const CEventPoint* p : MidiTempoMap())
        got.emplace_back(p->time, p->value);
    EXPECT_EQ(got, (std::vector<std::pair<float, float>>{{0.0f, 80.0f}, {0.0f, 60.0f}, {8.0f, 100.0f}, {16.0f, 120.0f}}));
}
