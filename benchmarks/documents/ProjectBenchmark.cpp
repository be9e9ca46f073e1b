// Reading a project of 100 strips with full patterns and automation (plug-ins are fakes), in bytes
// per second of the file; importing a MIDI file of about 1 MB.
#include <benchmark/benchmark.h>

#include "../../tests/model/DocumentFixture.h"
#include "../../tests/model/MidiWriter.h"

#include "host/engine/Audio.h"
#include "host/model/MidiImport.h"
#include "host/model/Project.h"

namespace {

struct ProjectSetup {
    docfix::QuietShell shell;
    docfix::FakeLibraries libs;
    CAudio audio;
    std::string bytes;
    ProjectSetup()
    {
        SetAudio(&audio);
        audio.CreateMasterParams();
        for (int k = 0; k < kMaxStrips; ++k) {
            CInstrument* s = new CInstrument;
            CopyText(s->plugin->path, "C:\\fake\\synth.dll");
            s->plugin->Load(s->plugin->path, kPluginKindInstrument);
            // 16 patterns of 64 notes, 256 points of plug-in and level automation.
            docfix::FillRichStrip(*s, 64, 256);
            audio.instruments.push_back(s);
        }
        bytes = docfix::WrittenBytes([](FILE* f) { WriteProject(f); });
    }
    ~ProjectSetup()
    {
        GetProjectHost()->ClearSong(true);
        libs.fakes.clear();
        FreeAllRetired();
        SetAudio(nullptr);
    }
};

void BM_ReadProject(benchmark::State& state)
{
    ProjectSetup s;
    FILE* f = docfix::StreamOf(s.bytes);
    for (auto _ : state) {
        state.PauseTiming();
        GetProjectHost()->ClearSong(true);
        s.libs.fakes.clear();
        FreeAllRetired();
        std::rewind(f);
        state.ResumeTiming();
        ReadProject(f);
    }
    std::fclose(f);
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)s.bytes.size());
    state.counters["file_bytes"] = (double)s.bytes.size();
    state.counters["strips"] = (double)s.audio.instruments.size();
}
BENCHMARK(BM_ReadProject)->Unit(benchmark::kMillisecond);

void BM_WriteProject(benchmark::State& state)
{
    ProjectSetup s;
    FILE* f = std::tmpfile();
    for (auto _ : state) {
        std::rewind(f);
        WriteProject(f);
    }
    std::fclose(f);
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)s.bytes.size());
}
BENCHMARK(BM_WriteProject)->Unit(benchmark::kMillisecond);

// Sixteen tracks of notes with controllers between them, about 1 MB.
midiwriter::Bytes MegabyteSong()
{
    std::vector<midiwriter::Track> tracks(16);
    for (int t = 0; t < 16; ++t) {
        midiwriter::Track& track = tracks[(size_t)t];
        track.runningStatus = true;
        track.Tempo(0, 500000 - (uint32_t)t * 1000);
        for (int k = 0; k < 5200; ++k) {
            track.On(k == 0 ? 0 : 30, t, 36 + (k * 7 + t) % 60, 1 + k % 127);
            track.Event(15, {uint8_t(0xB0 | t), 1, uint8_t(k % 128)});
            track.Off(15, t, 36 + (k * 7 + t) % 60);
        }
        track.End();
    }
    return midiwriter::File(480, tracks);
}

void BM_ImportMidi(benchmark::State& state)
{
    midiwriter::Bytes file = MegabyteSong();
    std::vector<MidiNote> notes;
    float maxEnd = 0.0f;
    for (auto _ : state)
        benchmark::DoNotOptimize(ParseMidiFile(file.data(), file.size(), -1, 120.0f, notes, maxEnd));
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)file.size());
    state.counters["file_bytes"] = (double)file.size();
    state.counters["notes"] = (double)notes.size();
}
BENCHMARK(BM_ImportMidi)->Unit(benchmark::kMillisecond);

// Files made to stall an import, of a million events each: note-ons of one key left pending
// while note-offs of another pass (0), then end them (1); tempo points all at time 0 (2); many
// small tracks with a tempo point each (3). Items are events.
midiwriter::Bytes CrowdedFile(int kind, uint32_t events)
{
    using midiwriter::Track;
    if (kind == 3) {
        std::vector<Track> tracks(events / 2);
        for (Track& t : tracks)
            t.Tempo(0, 500000).End();
        return midiwriter::File(96, tracks);
    }
    Track t;
    t.runningStatus = true;
    if (kind == 2) {
        for (uint32_t k = 0; k < events; ++k)
            t.Tempo(0, 400000 + k % 1000);
    } else {
        for (uint32_t k = 0; k < events / 2; ++k)
            t.On(1, 0, 60);
        for (uint32_t k = 0; k < events / 2; ++k)
            t.Event(1, {0x90, uint8_t(kind == 0 ? 61 : 60), 0});
    }
    return midiwriter::File(96, {t.End()});
}

void BM_ImportCrowdedMidi(benchmark::State& state)
{
    const uint32_t events = 1000000;
    midiwriter::Bytes file = CrowdedFile((int)state.range(0), events);
    std::vector<MidiNote> notes;
    float maxEnd = 0.0f;
    for (auto _ : state)
        benchmark::DoNotOptimize(ParseMidiFile(file.data(), file.size(), -1, 120.0f, notes, maxEnd));
    state.SetItemsProcessed((int64_t)state.iterations() * events);
    state.counters["file_bytes"] = (double)file.size();
    state.counters["notes"] = (double)notes.size();
}
BENCHMARK(BM_ImportCrowdedMidi)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

} // namespace
